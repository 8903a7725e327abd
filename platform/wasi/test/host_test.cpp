// The WASI host's own code, in process under the embedder: its time of day from scripted clocks
// and the offset the embedder hands in, and its console write on a real descriptor, behind
// faulty write calls.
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
#include "platform/posix/test/console_faults.h"
#include "platform/wasi/system_host.h"

namespace trivelox::platform {
namespace {

constexpr std::int64_t ns_per_second = 1'000'000'000;
constexpr std::int64_t ms = 1'000'000;
constexpr std::int64_t hour = 3600 * ns_per_second;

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

// The wall clock and the steady clock as scripts, the last reading repeating; between the
// readings the offset variable may change, as a script of its own.
struct ClockScript {
  std::vector<std::int64_t> wall;
  std::vector<std::int64_t> monotonic;
  std::vector<const char*> offsets;  // set before each reading of the steady clock
  std::size_t wall_reads = 0;
  std::size_t monotonic_reads = 0;
};

std::int64_t next(const std::vector<std::int64_t>& readings, std::size_t& count) {
  return readings[std::min(count++, readings.size() - 1)];
}

struct ScriptedClocks : SystemCalls {
  ClockScript* script;
  timespec wall_clock() noexcept { return to_timespec(next(script->wall, script->wall_reads)); }
  timespec monotonic_clock() noexcept {
    if (script->monotonic_reads < script->offsets.size()) {
      OffsetScope::set(script->offsets[script->monotonic_reads]);
    }
    return to_timespec(next(script->monotonic, script->monotonic_reads));
  }
};

std::string show(TimeOfDay t) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", t.hours, t.minutes, t.seconds,
                t.hundredths);
  return text;
}

// 2026-06-15 10:00:00 UTC (days since the epoch times a day), and a steady clock far from zero.
constexpr std::int64_t morning = 20619 * 24 * hour + 10 * hour;
constexpr std::int64_t uptime = 987'654 * ns_per_second + 123'456'789;

TEST(HostClock, AnchorsOnceOnTheWallClockAndTheHandedOffsetThenFollowsTheSteadyClock) {
  const struct {
    const char* name;
    std::int64_t wall;                 // at the anchor
    std::vector<const char*> offsets;  // the variable at each reading
    std::vector<std::string> times;    // at 0, 0.2 s and 1.7 s on the steady clock
  } cases[] = {
      {"no offset: UTC", morning, {nullptr}, {"10:00:00.00", "10:00:00.20", "10:00:01.70"}},
      {"one hour east", morning, {"3600"}, {"11:00:00.00", "11:00:00.20", "11:00:01.70"}},
      {"five and a half hours east",
       morning,
       {"+19800"},
       {"15:30:00.00", "15:30:00.20", "15:30:01.70"}},
      {"eleven hours west, the day before",
       morning,
       {"-39600"},
       {"23:00:00.00", "23:00:00.20", "23:00:01.70"}},
      {"a malformed offset is none",
       morning,
       {"1h"},
       {"10:00:00.00", "10:00:00.20", "10:00:01.70"}},
      {"the offset changed during the run changes nothing",
       morning,
       {"3600", "7200", nullptr},
       {"11:00:00.00", "11:00:00.20", "11:00:01.70"}},
      {"local midnight passes once",
       morning + 14 * hour - 100 * ms,
       {nullptr},
       {"23:59:59.90", "00:00:00.10", "00:00:01.60"}},
      {"local midnight by the offset",
       morning - 100 * ms,
       {"50400"},
       {"23:59:59.90", "00:00:00.10", "00:00:01.60"}},
  };
  for (const auto& c : cases) {
    const OffsetScope restore(nullptr);
    // The wall clock jumps an hour back after the anchor: only the steady clock counts then.
    ClockScript script{
        {c.wall, c.wall - hour}, {uptime, uptime + 200 * ms, uptime + 1700 * ms}, c.offsets};
    BasicSystemHost<ScriptedClocks> host(ScriptedClocks{{}, &script});
    TickClock clock;
    std::vector<std::string> times;
    TimeOfDay now{};
    for (int i = 0; i < 3; ++i) {
      now = host.time_of_day();
      if (i == 0) {
        clock.start(now);
      }
      times.push_back(show(now));
    }
    EXPECT_EQ(times, c.times) << c.name;
    EXPECT_EQ(clock.read(now), 170u) << c.name << ": every tick counts, midnight or not";
    EXPECT_EQ(script.wall_reads, 1u) << c.name << ": the wall clock is read once, at the anchor";
  }
}

// The host's real clocks from the embedder: the steady clock moves on, and a time of day comes
// back within a day.
TEST(HostClock, TheEmbeddersClocksGiveATimeOfDayThatMovesOn) {
  SystemHost host;
  const TimeOfDay first = host.time_of_day();
  EXPECT_LT(hundredths_since_midnight(first), ticks_per_day);
  TickClock clock;
  clock.start(first);
  const timespec pause{0, 30 * 1'000'000};
  nanosleep(&pause, nullptr);
  const std::uint32_t ticks = clock.read(host.time_of_day());
  EXPECT_GE(ticks, 2u) << "30 ms on the steady clock";
  EXPECT_LT(ticks, 6000u);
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
