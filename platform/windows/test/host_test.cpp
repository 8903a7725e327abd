// The Windows host's own code: its clock arithmetic, its clock and its console write driven through
// scripted system services, and its console write on real devices that take or refuse the bytes.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "host_pipe.h"
#include "platform/windows/system_host.h"
#include "wine.h"

namespace trivelox::platform {
namespace {

constexpr std::uint32_t hundredths(int h, int m, int s, int cs) {
  return hundredths_since_midnight({h, m, s, cs});
}

TEST(WindowsClock, TimeOfDayAfterTruncatesToTheHundredthModuloOneDayWithoutOverflow) {
  constexpr std::uint64_t qpc = 10'000'000;  // the counter's frequency on current Windows
  constexpr std::uint64_t acpi = 3'579'545;  // the ACPI power-management timer's
  constexpr std::uint64_t huge = 0x7FFF'FFFF'FFFF'FFFF;  // the largest frequency Windows can give
  struct Case {
    std::uint32_t anchor;
    std::uint64_t elapsed, per_second;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {hundredths(10, 0, 0, 0), 0, qpc, hundredths(10, 0, 0, 0)},
      {hundredths(10, 0, 0, 0), 99'999, qpc, hundredths(10, 0, 0, 0)},  // 9.9999 ms: no tick yet
      {hundredths(10, 0, 0, 0), 100'000, qpc, hundredths(10, 0, 0, 1)},
      {hundredths(8, 0, 0, 0), 35'795, acpi, hundredths(8, 0, 0, 0)},  // 0.0099999 s
      {hundredths(8, 0, 0, 0), 35'796, acpi, hundredths(8, 0, 0, 1)},
      {hundredths(8, 0, 0, 0), 3 * acpi + 1'789'773, acpi, hundredths(8, 0, 3, 50)},
      {hundredths(23, 59, 59, 95), 600'000, qpc, hundredths(0, 0, 0, 1)},  // past midnight
      {hundredths(12, 34, 56, 78), (86'400 + 1) * qpc, qpc, hundredths(12, 34, 57, 78)},
      // Counts whose hundredths do not fit 64 bits when multiplied first.
      {0, 0x7FFF'FFFF'FFFF'FFFF, qpc, hundredths(2, 48, 5, 47)},
      {0, 0xFFFF'FFFF'FFFF'FFFF, qpc, hundredths(5, 36, 10, 95)},
      {0, 0xFFFF'FFFF'FFFF'FFFF, 1, hundredths(7, 0, 15, 0)},
      // A frequency whose fraction of a second does not fit 64 bits times 100.
      {hundredths(1, 2, 3, 4), huge - 1, huge, hundredths(1, 2, 4, 3)},
      {hundredths(1, 2, 3, 4), huge / 2, huge, hundredths(1, 2, 3, 53)},
  };
  for (const Case& c : cases) {
    const TimeOfDay t =
        time_of_day_after(time_of_day_from_hundredths(c.anchor), c.elapsed, c.per_second);
    EXPECT_EQ(hundredths_since_midnight(t), c.expected)
        << c.anchor << " + " << c.elapsed << " counts at " << c.per_second << " per second";
    EXPECT_TRUE(t.hours < 24 && t.minutes < 60 && t.seconds < 60 && t.hundredths < 100);
  }
}

// System services whose clocks and console device follow a script.
struct Script {
  std::vector<std::uint32_t> local_times;  // handed out in turn; the last one repeats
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

  TimeOfDay local_time() noexcept {
    return time_of_day_from_hundredths(
        next(script->local_times, std::size_t(script->local_time_calls++)));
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

TEST(WindowsHost, ReadsTheLocalTimeOnceAndCountsOnTheCounterAfterIt) {
  // The anchor at 10:00:00.00 with the counter at 5,000,000. Every later local time (the wall
  // clock set back, a daylight-saving change, midnight) must change nothing.
  Script script;
  script.local_times = {hundredths(10, 0, 0, 0), hundredths(3, 0, 0, 0), hundredths(23, 0, 0, 0)};
  const std::int64_t at = 5'000'000;
  struct Reading {
    std::int64_t count;
    std::uint32_t expected;
  };
  const Reading readings[] = {
      {at, hundredths(10, 0, 0, 0)},
      {at + 99'999, hundredths(10, 0, 0, 0)},
      {at + 100'000, hundredths(10, 0, 0, 1)},
      {at + 36'000'000'000, hundredths(11, 0, 0, 0)},
      {at + 504'000'000'000, hundredths(0, 0, 0, 0)},  // 14 hours: midnight
      {at - 1, hundredths(10, 0, 0, 0)},  // a counter that went back reads as the anchor
  };
  script.counts.push_back(at);
  for (const Reading& r : readings) {
    script.counts.push_back(r.count);
  }
  ScriptedHost host(nullptr, ScriptedServices{&script});
  for (const Reading& r : readings) {
    EXPECT_EQ(hundredths_since_midnight(host.time_of_day()), r.expected) << "count " << r.count;
  }
  EXPECT_EQ(script.local_time_calls, 1);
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

// Runs `work` on its own thread; false when it has not finished within the limit.
template <class Work>
bool finishes_within(std::chrono::seconds limit, Work work) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  std::thread([done, work]() mutable {
    work();
    done->set_value();
  }).detach();
  return finished.wait_for(limit) == std::future_status::ready;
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
    EXPECT_TRUE(finishes_within(std::chrono::seconds(60), [handle = d.handle, text] {
      SystemHost host(handle);
      for (int print = 0; print < 50; ++print) {
        host.write_console(text.data(), text.size());
      }
    })) << d.name;
  }
  CloseHandle(broken);
  if (full != INVALID_HANDLE_VALUE) {
    CloseHandle(full);
  }
}

}  // namespace
}  // namespace trivelox::platform
