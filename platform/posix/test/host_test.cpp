// The POSIX systems' host's own code, in process: its time of day from scripted clocks and its
// console write on real descriptors and behind faulty write calls.
// Test label: port
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "driver/console.h"
#include "host_pipe.h"
#include "platform/posix_like/system_host.h"
#include "platform/posix_like/test/console_faults.h"
#include "platform/posix_like/test/time_of_day_text.h"

namespace trivelox::platform {
namespace {

using testing::PipeReader;

using namespace std::chrono_literals;
using std::chrono::sys_days;
using std::chrono::year;

constexpr std::int64_t ns_per_second = 1'000'000'000;

// Nanoseconds since the epoch of a UTC instant.
constexpr std::int64_t utc(sys_days day, std::chrono::nanoseconds time) {
  return (day.time_since_epoch() + time).count();
}

constexpr timespec to_timespec(std::int64_t ns) {
  std::int64_t seconds = ns / ns_per_second;
  std::int64_t rest = ns % ns_per_second;
  if (rest < 0) {
    seconds -= 1;
    rest += ns_per_second;
  }
  return {time_t(seconds), long(rest)};
}

// Central European time with its daylight saving (the rules of Europe/Berlin), spelled out so that
// no time-zone database is needed.
constexpr const char* central_europe = "CET-1CEST,M3.5.0,M10.5.0/3";

// Sets TZ for one scope and puts the old value back.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    if (const char* old = getenv("TZ")) {
      old_ = old;
    }
    setenv("TZ", zone, 1);
  }
  ~ZoneScope() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

// The wall clock and the steady clock as the script sets them; the rest is the real system.
struct ScriptedClocks : SystemCalls {
  std::int64_t* wall;       // nanoseconds since the epoch
  std::int64_t* monotonic;  // nanoseconds since some start
  timespec wall_clock() noexcept { return to_timespec(*wall); }
  timespec monotonic_clock() noexcept { return to_timespec(*monotonic); }
};

// A steady clock far from zero, off any hundredth.
constexpr std::int64_t uptime = 987'654 * ns_per_second + 123'456'789;
constexpr std::int64_t ms = 1'000'000;

// 2026-06-15 10:00:00.00 UTC.
constexpr std::int64_t morning = utc(sys_days{year{2026} / 6 / 15}, 10h);

// Moments 0.1 s before a change of local time, as UTC.
constexpr std::int64_t before(sys_days day, std::chrono::nanoseconds utc_hour) {
  return utc(day, utc_hour - 100ms);
}

// The time of day is the wall clock's, in the time zone of the moment, in whole hundredths; the
// steady count is the steady clock's nanoseconds.
TEST(HostClock, GivesTheWallClockInTheLocalTimeZoneAndTheSteadyClock) {
  const struct {
    const char* name;
    const char* zone;
    std::int64_t wall;  // UTC
    const char* time_of_day;
    std::uint64_t into_hundredth;  // nanoseconds
  } cases[] = {
      {"UTC", "UTC0", morning, "10:00:00.00", 0},
      {"never rounded up", "UTC0", morning + 10 * ms - 1, "10:00:00.00", 9'999'999},
      {"a whole hundredth", "UTC0", morning + 10 * ms, "10:00:00.01", 0},
      {"hours, minutes, seconds and hundredths each in its place", "UTC0",
       utc(sys_days{year{2026} / 6 / 15}, 10h + 2min + 3s + 40ms) + 3'456'789, "10:02:03.04",
       3'456'789},
      {"before the spring change", central_europe, before(sys_days{year{2026} / 3 / 29}, 1h),
       "01:59:59.90", 0},
      {"after it: 02:00 CET became 03:00 CEST", central_europe,
       before(sys_days{year{2026} / 3 / 29}, 1h) + 200 * ms, "03:00:00.10", 0},
      {"after the autumn change: 03:00 CEST became 02:00 CET", central_europe,
       before(sys_days{year{2026} / 10 / 25}, 1h) + 200 * ms, "02:00:00.10", 0},
      {"before local midnight", central_europe, before(sys_days{year{2026} / 6 / 30}, 22h),
       "23:59:59.90", 0},
      {"after it", central_europe, before(sys_days{year{2026} / 6 / 30}, 22h) + 200 * ms + 7 * ms,
       "00:00:00.10", 7'000'000},
  };
  for (const auto& c : cases) {
    const ZoneScope zone(c.zone);
    std::int64_t wall = c.wall;
    std::int64_t monotonic = uptime;
    BasicSystemHost<ScriptedClocks> host(ScriptedClocks{{}, &wall, &monotonic});
    EXPECT_EQ(time_of_day_text(host.hundredths_of_day()), c.time_of_day) << c.name;
    const TimeOfDay fine = host.time_of_day();
    EXPECT_EQ(time_of_day_text(fine.hundredths), c.time_of_day) << c.name;
    EXPECT_EQ(fine.into_hundredth, c.into_hundredth) << c.name;
    EXPECT_EQ(host.steady_count(), std::uint64_t(uptime)) << c.name;
  }
  EXPECT_EQ(SystemHost::steady_per_second(), std::uint64_t(ns_per_second));
}

// ---------------------------------------------------------------------------------------------
// The console write.

// What the console descriptor is.
enum class Device {
  drained_pipe,           // a pipe whose reader takes everything at once
  slow_nonblocking_pipe,  // a small non-blocking pipe, already full, that a slow reader drains
  full_device,            // /dev/full
  closed_descriptor,      // a descriptor number that is not open
  pipe_without_reader,    // the read end closed before the first write
};

// Broken pipes fail the write instead of ending the test process, as the start-up arranges.
class IgnoreBrokenPipes {
 public:
  IgnoreBrokenPipes() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old_);
  }
  ~IgnoreBrokenPipes() { sigaction(SIGPIPE, &old_, nullptr); }

 private:
  struct sigaction old_ {};
};

// The console descriptor, and what a reader took from it once it is closed.
class Console {
 public:
  explicit Console(Device device) {
    switch (device) {
      case Device::drained_pipe:
        reader_ = std::make_unique<PipeReader>(PipeReader::Pace::at_once);
        fd_ = reader_->write_end();
        break;
      case Device::slow_nonblocking_pipe:
        reader_ = std::make_unique<PipeReader>(PipeReader::Pace::full_then_slow);
        fd_ = reader_->write_end();
        break;
      case Device::full_device:
        fd_ = own_ = open("/dev/full", O_WRONLY);
        break;
      case Device::closed_descriptor:
        fd_ = open("/dev/null", O_WRONLY);
        close(fd_);
        break;
      case Device::pipe_without_reader: {
        int ends[2] = {-1, -1};
        EXPECT_EQ(pipe(ends), 0);
        close(ends[0]);
        fd_ = own_ = ends[1];
        break;
      }
    }
    EXPECT_GE(fd_, 0);
  }
  ~Console() {
    if (own_ >= 0) {
      close(own_);
    }
  }

  int fd() const { return fd_; }

  // What a reader received, once the writing is over.
  std::string received() { return reader_ ? reader_->finish() : std::string(); }

 private:
  int fd_ = -1;
  int own_ = -1;  // a descriptor to close at the end
  std::unique_ptr<PipeReader> reader_;
};

TEST(HostConsole, DeliversLikeABlockingDeviceAndDropsWhatTheDeviceRefuses) {
  const IgnoreBrokenPipes ignore;
  const std::string text = console_text();
  const struct {
    const char* name;
    Device device;
    Fault fault;
    bool delivered;  // the whole text arrives; otherwise nothing does, each byte offered once
    bool waits;      // the host has to wait for room
  } cases[] = {
      {"a pipe", Device::drained_pipe, Fault::none, true, false},
      {"partial writes", Device::drained_pipe, Fault::partial, true, false},
      {"writes interrupted by a signal", Device::drained_pipe, Fault::interrupted, true, false},
      {"writes that would block", Device::drained_pipe, Fault::would_block, true, true},
      {"a full non-blocking pipe, slowly drained", Device::slow_nonblocking_pipe, Fault::none, true,
       true},
      {"an input/output error", Device::drained_pipe, Fault::io_error, false, false},
      {"a full device", Device::full_device, Fault::none, false, false},
      {"a closed descriptor", Device::closed_descriptor, Fault::none, false, false},
      {"a pipe without reader", Device::pipe_without_reader, Fault::none, false, false},
  };
  for (const auto& c : cases) {
    if (c.device == Device::full_device && access("/dev/full", W_OK) != 0) {
      continue;  // a system without one (POSIX names none): the failed writes above stand for it
    }
    Console console(c.device);
    WriteLog log{c.fault};
    expect_console(
        c.name, console.fd(), log, text, [&] { return console.received(); }, c.delivered, c.waits);
  }
}

// A signal that interrupts the console while it waits in poll for a full pipe to take bytes: the
// wait goes on, and the text arrives whole once the reader drains the pipe.
volatile sig_atomic_t signals_caught = 0;

TEST(HostConsole, WaitsOnThroughASignalThatInterruptsItsPoll) {
  struct sigaction on_signal {};
  on_signal.sa_handler = [](int) { signals_caught = signals_caught + 1; };
  sigemptyset(&on_signal.sa_mask);
  on_signal.sa_flags = 0;  // no SA_RESTART: poll returns EINTR
  struct sigaction old {};
  ASSERT_EQ(sigaction(SIGUSR1, &on_signal, &old), 0);
  signals_caught = 0;

  const std::string text(20'000, 'x');
  Console console(Device::slow_nonblocking_pipe);  // full; its reader waits 100 ms, then drains
  const pthread_t writer = pthread_self();
  std::thread interrupter([writer] {
    for (int i = 0; i < 16; ++i) {
      std::this_thread::sleep_for(5ms);
      pthread_kill(writer, SIGUSR1);
    }
  });
  BasicSystemHost<SystemCalls> host(SystemCalls{}, console.fd());
  print(host, text);
  interrupter.join();
  const std::string received = console.received();
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_GT(signals_caught, 0);
  EXPECT_EQ(received.size(), text.size());
  EXPECT_TRUE(received == text) << "the text arrives whole after the interrupted waits";
}

}  // namespace
}  // namespace trivelox::platform
