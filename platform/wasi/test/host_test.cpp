// The WASI host's own code, in process under the embedder: its time of day from a scripted clock
// and the offset the embedder hands in, its real clocks, and its console write on a real
// descriptor, behind faulty write calls.
// Test label: port
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "driver/console.h"
#include "driver/tick_clock.h"
#include "platform/posix_like/test/console_faults.h"
#include "platform/posix_like/test/time_of_day_text.h"
#include "platform/wasi/system_host.h"

namespace trivelox::platform {
namespace {

constexpr std::int64_t ns_per_second = 1'000'000'000;
constexpr std::int64_t ms = 1'000'000;
constexpr std::int64_t hour = 3600 * ns_per_second;

// Test label: target
TEST(HostOffset, TakesSignedWholeSecondsWithinADayAndNothingElse) {
  const struct {
    const char* text;
    std::optional<long> offset;
  } cases[] = {
      {"3600", 3600},
      {"+19800", 19800},
      {"-18000", -18000},
      {"0", 0},
      {"-0", 0},
      {"86399", 86399},
      {"-86399", -86399},
      {"86400", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"1h", std::nullopt},
      {" 60", std::nullopt},
      {"60 ", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_utc_offset(c.text), c.offset) << (c.text ? c.text : "(unset)");
  }
}

// Sets the offset variable for one scope (or unsets it) and puts the old value back.
class OffsetScope {
 public:
  explicit OffsetScope(const char* offset) {
    if (const char* old = getenv(utc_offset_variable)) {
      old_ = old;
    }
    set(offset);
  }
  ~OffsetScope() { set(old_ ? old_->c_str() : nullptr); }

  static void set(const char* offset) {
    if (offset) {
      setenv(utc_offset_variable, offset, 1);
    } else {
      unsetenv(utc_offset_variable);
    }
  }

 private:
  std::optional<std::string> old_;
};

timespec to_timespec(std::int64_t ns) {
  return {time_t(ns / ns_per_second), long(ns % ns_per_second)};
}

// The wall clock and the steady clock as the script sets them.
struct ScriptedClocks : SystemCalls {
  std::int64_t* wall;
  std::int64_t* monotonic;
  timespec wall_clock() noexcept { return to_timespec(*wall); }
  timespec monotonic_clock() noexcept { return to_timespec(*monotonic); }
};

// 2026-06-15 10:00:00 UTC (days since the epoch times a day), and a steady clock far from zero.
constexpr std::int64_t morning = 20619 * 24 * hour + 10 * hour;
constexpr std::int64_t uptime = 987'654 * ns_per_second + 123'456'789;

// The time of day is the realtime clock moved by the offset the embedder hands in, as it is at
// the reading, in whole hundredths; the steady count is the monotonic clock's nanoseconds.
TEST(HostClock, GivesTheRealtimeClockByTheHandedOffsetAndTheSteadyClock) {
  const struct {
    const char* name;
    std::int64_t wall;
    const char* offset;
    const char* time_of_day;
    std::uint64_t into_hundredth;  // nanoseconds
  } cases[] = {
      {"no offset: UTC", morning, nullptr, "10:00:00.00", 0},
      {"never rounded up", morning + 10 * ms - 1, nullptr, "10:00:00.00", 9'999'999},
      {"one hour east", morning + 4 * ms, "3600", "11:00:00.00", 4'000'000},
      {"five and a half hours east", morning, "+19800", "15:30:00.00", 0},
      {"eleven hours west, the day before", morning, "-39600", "23:00:00.00", 0},
      {"a malformed offset is none", morning, "1h", "10:00:00.00", 0},
      {"local midnight by the offset", morning - 100 * ms, "50400", "23:59:59.90", 0},
  };
  for (const auto& c : cases) {
    const OffsetScope offset(c.offset);
    std::int64_t wall = c.wall;
    std::int64_t monotonic = uptime;
    BasicSystemHost<ScriptedClocks> host(ScriptedClocks{{}, &wall, &monotonic});
    EXPECT_EQ(time_of_day_text(host.hundredths_of_day()), c.time_of_day) << c.name;
    const TimeOfDay fine = host.time_of_day();
    EXPECT_EQ(time_of_day_text(fine.hundredths), c.time_of_day) << c.name;
    EXPECT_EQ(fine.into_hundredth, c.into_hundredth) << c.name;
    EXPECT_EQ(host.steady_count(), std::uint64_t(uptime)) << c.name;
  }
}

// The host's real clocks from the embedder: a time of day within a day, and a steady count that
// moves on.
TEST(HostClock, TheEmbeddersClocksGiveATimeOfDayAndASteadyCountThatMovesOn) {
  SystemHost host;
  EXPECT_LT(host.hundredths_of_day(), ticks_per_day);
  const std::uint64_t first = host.steady_count();
  const timespec pause{0, 30 * 1'000'000};
  nanosleep(&pause, nullptr);
  const std::uint64_t elapsed = host.steady_count() - first;
  EXPECT_GE(elapsed, std::uint64_t(25 * ms)) << "30 ms on the steady clock";
  EXPECT_LT(elapsed, std::uint64_t(60 * ns_per_second));
}

// ---------------------------------------------------------------------------------------------
// The console write.

// A file in the directory the embedder hands over, read back once the writing is over.
class ConsoleFile {
 public:
  ConsoleFile() : fd_(open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600)) { EXPECT_GE(fd_, 0); }
  ~ConsoleFile() {
    close();
    unlink(path);
  }
  int fd() const { return fd_; }
  void close() {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  std::string received() {
    close();
    std::string text;
    if (std::FILE* in = std::fopen(path, "rb")) {
      char chunk[4096];
      for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) {
        text.append(chunk, n);
      }
      std::fclose(in);
    }
    return text;
  }

 private:
  static constexpr const char* path = "wasi_host_test.console";
  int fd_;
};

TEST(HostConsole, DeliversEveryByteWaitingWithoutPollAndDropsWhatTheDeviceRefuses) {
  const std::string text = console_text();
  const struct {
    const char* name;
    Fault fault;
    bool close_first;  // the descriptor is not open
    bool delivered;    // the whole text arrives; otherwise nothing, each byte offered once
    bool waits;
  } cases[] = {
      {"a file", Fault::none, false, true, false},
      {"partial writes", Fault::partial, false, true, false},
      {"writes that would block", Fault::would_block, false, true, true},
      {"interrupted writes", Fault::interrupted, false, true, false},
      {"an input/output error", Fault::io_error, false, false, false},
      {"a closed descriptor", Fault::none, true, false, false},
  };
  for (const auto& c : cases) {
    ConsoleFile console;
    const int fd = console.fd();
    if (c.close_first) {
      console.close();
    }
    WriteLog log{c.fault};
    expect_console(
        c.name, fd, log, text, [&] { return console.received(); }, c.delivered, c.waits);
  }
}

}  // namespace
}  // namespace trivelox::platform
