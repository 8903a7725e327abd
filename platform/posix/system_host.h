// The POSIX host: the clock and the console as the driver uses them.
#pragma once

#include <errno.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "driver/host.h"
#include "driver/tick_clock.h"

namespace trivelox::platform {

// The operating system's services as the host uses them. The host takes them as a type, so a
// test can put scripted clocks or a faulty write in their place and still run the host's own
// code; the program's calls stay direct. The WASI port runs this host too: it defines the two
// calls that differ there (platform/wasi/system_host.cpp).
struct SystemCalls {
  // The wall clock (CLOCK_REALTIME): steppable, read once, for the local time of day.
  timespec wall_clock() noexcept { return read_clock(CLOCK_REALTIME); }
  // The steady clock (CLOCK_MONOTONIC): never stepped, the measure of all time after that.
  timespec monotonic_clock() noexcept { return read_clock(CLOCK_MONOTONIC); }
  // Local civil time of a wall-clock second, in the process's time zone (localtime_r).
  tm local_time(time_t seconds) noexcept;
  ssize_t write(int fd, const void* bytes, std::size_t size) noexcept {
    return ::write(fd, bytes, size);
  }
  // Blocks until `fd` can take bytes (poll for POLLOUT); false when it cannot tell.
  bool wait_writable(int fd) noexcept;

  static timespec read_clock(clockid_t clock) noexcept {
    timespec now{};
    clock_gettime(clock, &now);
    return now;
  }
};

inline constexpr std::uint64_t nanoseconds_per_tick = 1'000'000'000 / ticks_per_second;

template <class Calls>
class BasicSystemHost {
 public:
  // Writes to `console_fd`: standard error in the program.
  constexpr explicit BasicSystemHost(Calls calls = Calls(), int console_fd = STDERR_FILENO) noexcept
      : calls_(calls), console_fd_(console_fd) {}

  // The local time of day, to the hundredth of a second. The first reading, the clock's zero
  // point, reads the wall clock and the local time zone once: that is the anchor. Every reading
  // is the anchor plus the time elapsed on the steady clock since, modulo one day, so stepping
  // the wall clock or a daylight-saving change during the run changes nothing, and local
  // midnight passes exactly once a day. The hundredths are whole ones: never rounded up.
  TimeOfDay time_of_day() noexcept {
    const std::uint64_t now = nanoseconds(calls_.monotonic_clock());
    if (!anchored_) [[unlikely]] {
      anchor(now);
    }
    const std::uint64_t of_day = anchor_of_day_ + (now - anchor_monotonic_);
    return time_of_day_from_hundredths(
        std::uint32_t(of_day / nanoseconds_per_tick % ticks_per_day));
  }

  // Hands the bytes to the console descriptor before returning, as a blocking device takes them:
  // a partial write goes on with the rest, an interrupted one is retried, and a descriptor that
  // would block (left non-blocking by another process) is waited on until it can take more. Any
  // other failure (closed descriptor, full device, reader gone) ends the write silently: the run
  // goes on unchanged. errno is left as it was.
  void write_console(const char* bytes, std::size_t size) noexcept {
    const int saved_errno = errno;
    while (size > 0) {
      const ssize_t written = calls_.write(console_fd_, bytes, size);
      if (written > 0) {
        bytes += written;
        size -= std::size_t(written);
      } else if (written < 0 && errno == EINTR) {
        continue;
      } else if (written < 0 && would_block(errno) && calls_.wait_writable(console_fd_)) {
        continue;
      } else {
        break;
      }
    }
    errno = saved_errno;
  }

 private:
  static constexpr std::uint64_t nanoseconds(timespec t) noexcept {
    return std::uint64_t(t.tv_sec) * 1'000'000'000u + std::uint64_t(t.tv_nsec);
  }

  static constexpr bool would_block(int error) noexcept {
    return error == EAGAIN || error == EWOULDBLOCK;
  }

  void anchor(std::uint64_t monotonic_now) noexcept {
    const timespec wall = calls_.wall_clock();
    const tm local = calls_.local_time(wall.tv_sec);
    const std::uint64_t seconds =
        (std::uint64_t(local.tm_hour) * 60 + std::uint64_t(local.tm_min)) * 60 +
        std::uint64_t(local.tm_sec);
    anchor_of_day_ = seconds * 1'000'000'000u + std::uint64_t(wall.tv_nsec);
    anchor_monotonic_ = monotonic_now;
    anchored_ = true;
  }

  [[no_unique_address]] Calls calls_;
  int console_fd_;
  bool anchored_ = false;
  std::uint64_t anchor_of_day_ = 0;     // nanoseconds since local midnight at the anchor
  std::uint64_t anchor_monotonic_ = 0;  // the steady clock at the anchor, in nanoseconds
};

using SystemHost = BasicSystemHost<SystemCalls>;

static_assert(Host<SystemHost>);

}  // namespace trivelox::platform
