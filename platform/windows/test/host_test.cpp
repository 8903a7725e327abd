// The Windows host's own code: its clocks and its console write driven through scripted system
// services, and its console write on real devices that take or refuse the bytes.
// Test label: port
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "host_pipe.h"
#include "platform/windows/system_host.h"
#include "wine.h"

namespace trivelox::platform {
namespace {

constexpr std::uint32_t hundredths(int h, int m, int s, int cs) {
  return std::uint32_t(((h * 60 + m) * 60 + s) * 100 + cs);
}

constexpr std::uint32_t milliseconds(int h, int m, int s, int ms) {
  return std::uint32_t(((h * 60 + m) * 60 + s) * 1000 + ms);
}

// System services whose clocks and console device follow a script.
struct Script {
  std::vector<std::uint32_t> local_times;  // in milliseconds, handed out in turn; the last repeats
  std::vector<std::int64_t> counts;        // likewise
  std::int64_t frequency = 10'000'000;
  // What each console write does: accept up to this many bytes, or fail (-1); the last repeats.
  std::vector<int> writes = {1 << 30};

  int local_time_calls = 0;
  std::size_t counter_calls = 0;
  std::size_t write_calls = 0;
  int waits = 0;
  std::string received;
};

template <class T>
T next(const std::vector<T>& items, std::size_t i) {
  return items[std::min(i, items.size() - 1)];
}

struct ScriptedServices {
  Script* script;

  std::uint32_t local_milliseconds() noexcept {
    return next(script->local_times, std::size_t(script->local_time_calls++));
  }
  std::int64_t counter() noexcept { return next(script->counts, script->counter_calls++); }
  std::int64_t counter_frequency() noexcept { return script->frequency; }
  bool write(HANDLE, const char* bytes, DWORD size, DWORD& written) noexcept {
    // A host that keeps trying a refusing device is let through after a while, so that the
    // test fails on the count of calls instead of waiting for ever.
    const int accept =
        script->write_calls < 1000 ? next(script->writes, script->write_calls) : int(size);
    ++script->write_calls;
    if (accept < 0) {
      return false;
    }
    written = std::min(size, DWORD(accept));
    script->received.append(bytes, written);
    return true;
  }
  void wait_for_room() noexcept { ++script->waits; }
};

using ScriptedHost = BasicSystemHost<ScriptedServices>;
static_assert(Host<ScriptedHost>);

// The host's clocks as the system gives them: the local time in whole hundredths, with the
// milliseconds of the hundredth in counts of the performance counter, the counter (one below
// zero, which no counter gives, as zero) and its frequency (at least 1).
TEST(WindowsHost, GivesTheLocalTimeAndThePerformanceCounter) {
  Script script;
  script.local_times = {milliseconds(10, 0, 0, 9), milliseconds(3, 0, 0, 0),
                        milliseconds(23, 59, 59, 997), milliseconds(0, 0, 1, 130)};
  script.counts = {5'000'000, -1};
  ScriptedHost host(nullptr, ScriptedServices{&script});
  EXPECT_EQ(host.hundredths_of_day(), hundredths(10, 0, 0, 0));
  EXPECT_EQ(host.hundredths_of_day(), hundredths(3, 0, 0, 0));
  const TimeOfDay before_midnight = host.time_of_day();
  EXPECT_EQ(before_midnight.hundredths, hundredths(23, 59, 59, 99));
  EXPECT_EQ(before_midnight.into_hundredth, 70'000u) << "7 ms at 10 MHz";
  const TimeOfDay whole = host.time_of_day();
  EXPECT_EQ(whole.hundredths, hundredths(0, 0, 1, 13));
  EXPECT_EQ(whole.into_hundredth, 0u);
  EXPECT_EQ(host.steady_count(), 5'000'000u);
  EXPECT_EQ(host.steady_count(), 0u);
  EXPECT_EQ(host.steady_per_second(), 10'000'000u);
  script.frequency = 0;
  EXPECT_EQ(host.steady_per_second(), 1u);
}

TEST(WindowsHost, ConsoleWriteRetriesWhatIsLeftAndDropsAFailure) {
  const std::string bytes = "\r\nTRIVELOX\r\n\r\n\r" + std::string(51, ' ') + "]\r[";
  const std::size_t n = bytes.size();
  struct Case {
    const char* name;
    std::vector<int> writes;
    std::size_t expected_bytes;  // the first ones of `bytes`
    std::size_t expected_calls;
    int expected_waits;
  };
  const Case cases[] = {
      {"all at once", {1 << 30}, n, 1, 0},
      {"seven at a time", {7}, n, (n + 6) / 7, 0},
      {"nothing for now, twice, then room", {0, 0, 1 << 30}, n, 3, 2},
      {"some, then nothing, then the rest", {5, 0, 1 << 30}, n, 3, 1},
      {"refused at once", {-1}, 0, 1, 0},
      {"some, then refused", {5, 9, -1, 1 << 30}, 14, 3, 0},
  };
  for (const Case& c : cases) {
    Script script;
    script.local_times = {0};
    script.counts = {0};
    script.writes = c.writes;
    ScriptedHost host(nullptr, ScriptedServices{&script});
    host.write_console(bytes.data(), bytes.size());
    EXPECT_EQ(script.received, bytes.substr(0, c.expected_bytes)) << c.name;
    EXPECT_EQ(script.write_calls, c.expected_calls) << c.name;
    EXPECT_EQ(script.waits, c.expected_waits) << c.name;
  }
}

std::string many_lines(std::size_t size) {
  std::string text;
  for (int line = 0; text.size() < size; ++line) {
    text += "line " + std::to_string(line) + (line % 3 ? "\r\n" : "\n");
  }
  return text;
}

TEST(WindowsHost, ConsoleWriteHandsOverTheBytesAsTheyAre) {
  // Far more than the pipe holds at once, with bare LFs and CR LFs: a C runtime's text mode on
  // the way would put a CR before each LF.
  const std::string text = many_lines(300'000);
  for (const bool non_blocking : {false, true}) {
    // A full non-blocking pipe accepts nothing for now rather than waiting for its reader.
    testing::PipeReader pipe(non_blocking ? testing::PipeReader::Pace::full_then_slow
                                          : testing::PipeReader::Pace::at_once);
    ASSERT_NE(pipe.write_end(), nullptr);
    SystemHost host(pipe.write_end());
    host.write_console(text.data(), text.size());
    const std::string& received = pipe.finish();
    EXPECT_EQ(received.size(), text.size()) << (non_blocking ? "non-blocking" : "blocking");
    EXPECT_TRUE(received == text) << (non_blocking ? "non-blocking" : "blocking");
  }
}

// The milliseconds `work` takes, by the steady clock. It runs on this thread: under Wine, on a
// machine busy with other builds and tests, a thread of its own was seen held back for over a
// minute while the same work here took milliseconds. (Work that never ends meets the test's time
// limit instead.)
template <class Work>
long long milliseconds_taken(Work work) {
  const auto begin = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               begin)
      .count();
}

TEST(WindowsHost, ConsoleWriteToADeviceThatRefusesEverythingReturns) {
  struct Device {
    const char* name;
    HANDLE handle;
  };
  std::vector<Device> devices = {{"no handle", nullptr}, {"invalid handle", INVALID_HANDLE_VALUE}};
  HANDLE reader = nullptr;
  HANDLE broken = nullptr;
  ASSERT_TRUE(CreatePipe(&reader, &broken, nullptr, 0));
  CloseHandle(reader);
  devices.push_back({"pipe without reader", broken});
  const std::wstring full_path = testing::wine_windows_path("/dev/full");
  HANDLE full = INVALID_HANDLE_VALUE;
  if (!full_path.empty()) {  // under Wine: a device that is always full
    full = CreateFileW(full_path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       0, nullptr);
    ASSERT_NE(full, INVALID_HANDLE_VALUE);
    devices.push_back({"full device", full});
  }

  const std::string text = many_lines(10'000);
  for (const Device& d : devices) {
    // The device reports a failure, not a write that took nothing for now...
    DWORD written = 0;
    EXPECT_FALSE(SystemCalls::write(d.handle, text.data(), DWORD(text.size()), written)) << d.name;
    EXPECT_EQ(written, 0u) << d.name;
    // ...and the host gives up on it at once, as often as it is asked: it does not wait on the
    // device. (The bound catches a wait; under Wine every write is a call to the one Wine server,
    // which a machine busy with other builds and tests can keep from it for seconds.)
    EXPECT_LT(milliseconds_taken([&] {
                SystemHost host(d.handle);
                for (int print = 0; print < 50; ++print) {
                  host.write_console(text.data(), text.size());
                }
              }),
              60'000)
        << d.name;
  }
  CloseHandle(broken);
  if (full != INVALID_HANDLE_VALUE) {
    CloseHandle(full);
  }
}

}  // namespace
}  // namespace trivelox::platform
