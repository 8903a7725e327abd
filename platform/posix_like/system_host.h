// The host of the POSIX systems' ports (linux/, over posix/) and of every POSIX-like one (WASI): the clocks and the console as the
// driver uses them, over the system calls of the port's SystemCalls.
#pragma once

#include <errno.h>
#include <sys/stat.h>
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
// code; the program's calls stay direct. Each port that runs this host defines the two calls
// that differ between systems in its own system_host.cpp: local_time and wait_writable.
struct SystemCalls {
  // The wall clock (CLOCK_REALTIME): steppable, for the local time of day.
  timespec wall_clock() noexcept { return read_clock(CLOCK_REALTIME); }
  // The steady clock (CLOCK_MONOTONIC): never stepped.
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

inline constexpr std::uint64_t nanoseconds_per_second = 1'000'000'000;

// Hands the bytes to `fd` before returning, as a blocking device takes them: a partial write goes
// on with the rest, an interrupted one is retried, and a descriptor that would block (left
// non-blocking by another process) is waited on until it can take more. Returns 0, or the errno
// value of the failure that stopped it (EIO for a write that took nothing).
template <class Calls>
int write_fully(Calls& calls, int fd, const char* bytes, std::size_t size) noexcept {
  while (size > 0) {
    const ssize_t written = calls.write(fd, bytes, size);
    if (written > 0) {
      bytes += written;
      size -= std::size_t(written);
      continue;
    }
    const int error = written < 0 ? errno : EIO;
    if (error == EINTR || ((error == EAGAIN || error == EWOULDBLOCK) && calls.wait_writable(fd))) {
      continue;
    }
    return error;
  }
  return 0;
}

// Standard output as the tools write it (write_standard_output in platform/port.h): write_fully
// on `fd`, and when `fd` is a regular file, a failed delivery is cut back off it, so that the
// file holds whole deliveries only.
template <class Calls>
int write_fully_or_cut_back(Calls& calls, int fd, const char* bytes, std::size_t size) noexcept {
  struct stat file {};
  const off_t start =
      fstat(fd, &file) == 0 && S_ISREG(file.st_mode) ? lseek(fd, 0, SEEK_CUR) : off_t(-1);
  const int cause = write_fully(calls, fd, bytes, size);
  if (cause != 0 && start >= 0 && ftruncate(fd, start) == 0) {
    (void)lseek(fd, start, SEEK_SET);
  }
  return cause;
}

template <class Calls>
class BasicSystemHost {
 public:
  // Writes to `console_fd`: standard error in the program.
  constexpr explicit BasicSystemHost(Calls calls = Calls(), int console_fd = STDERR_FILENO) noexcept
      : calls_(calls), console_fd_(console_fd) {}

  // The local time of day now, in whole hundredths since midnight, and the nanoseconds of the
  // hundredth that have passed: the wall clock in the local time zone.
  TimeOfDay time_of_day() noexcept {
    constexpr std::uint64_t per_hundredth = nanoseconds_per_second / ticks_per_second;
    const timespec wall = calls_.wall_clock();
    const tm local = calls_.local_time(wall.tv_sec);
    const std::uint64_t nanoseconds = std::uint64_t(wall.tv_nsec);
    return {hundredths_since_midnight(std::uint32_t(local.tm_hour), std::uint32_t(local.tm_min),
                                      std::uint32_t(local.tm_sec),
                                      std::uint32_t(nanoseconds / per_hundredth)),
            nanoseconds % per_hundredth};
  }
  std::uint32_t hundredths_of_day() noexcept { return time_of_day().hundredths; }

  // The steady clock in nanoseconds.
  std::uint64_t steady_count() noexcept { return nanoseconds(calls_.monotonic_clock()); }
  static constexpr std::uint64_t steady_per_second() noexcept { return nanoseconds_per_second; }

  // Hands the bytes to the console descriptor before returning (write_fully below). A failure
  // (closed descriptor, full device, reader gone) ends the write silently: the run goes on
  // unchanged. errno is left as it was.
  void write_console(const char* bytes, std::size_t size) noexcept {
    const int saved_errno = errno;
    (void)write_fully(calls_, console_fd_, bytes, size);
    errno = saved_errno;
  }

 private:
  static constexpr std::uint64_t nanoseconds(timespec t) noexcept {
    return std::uint64_t(t.tv_sec) * nanoseconds_per_second + std::uint64_t(t.tv_nsec);
  }

  [[no_unique_address]] Calls calls_;
  int console_fd_;
};

using SystemHost = BasicSystemHost<SystemCalls>;

static_assert(Host<SystemHost> && FineTimeOfDay<SystemHost>);

}  // namespace trivelox::platform
