// The Windows host: the clock and the console as the driver uses them.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "driver/host.h"
#include "driver/tick_clock.h"

namespace trivelox::platform {

// The time of day `elapsed` counts of a steady counter after the time of day `anchor`, for a
// counter of `per_second` counts a second (not 0): truncated to the hundredth, modulo one day.
// Exact, without overflow, for every count and every frequency.
TimeOfDay time_of_day_after(TimeOfDay anchor, std::uint64_t elapsed,
                            std::uint64_t per_second) noexcept;

// The system services the host goes through. The tests put their own in their place, to drive
// the host's code with clocks and devices of their choosing.
struct SystemCalls {
  static TimeOfDay local_time() noexcept {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return {now.wHour, now.wMinute, now.wSecond, now.wMilliseconds / 10};
  }
  static std::int64_t counter() noexcept {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return now.QuadPart;
  }
  static std::int64_t counter_frequency() noexcept {
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
  }
  static bool write(HANDLE device, const char* bytes, DWORD size, DWORD& written) noexcept {
    return WriteFile(device, bytes, size, &written, nullptr) != 0;
  }
  // A write accepted nothing for now (a non-blocking pipe that is full): let its reader run.
  static void wait_for_room() noexcept { Sleep(1); }
};

template <class Calls>
class BasicSystemHost {
 public:
  // Reads the local time of day and the performance counter, once and together: the anchor of
  // every later reading. Construct the host at the zero point. `console` is the standard error
  // handle (or whatever the caller has instead: an invalid handle only loses the output).
  explicit BasicSystemHost(HANDLE console, Calls calls = {}) noexcept
      : calls_(calls),
        console_(console),
        anchor_(calls_.local_time()),
        anchor_count_(calls_.counter()),
        per_second_(std::uint64_t(std::max<std::int64_t>(calls_.counter_frequency(), 1))) {}

  // The anchor's local time plus the time the counter has counted since, modulo one day: a
  // change of the wall clock, its time zone or daylight saving during the run changes nothing.
  TimeOfDay time_of_day() noexcept {
    const std::int64_t now = calls_.counter();
    const std::uint64_t elapsed = now > anchor_count_ ? std::uint64_t(now - anchor_count_) : 0;
    return time_of_day_after(anchor_, elapsed, per_second_);
  }

  // Hands the bytes to the console device as they are (WriteFile: no C-runtime translation),
  // before returning. What a write leaves over is written again; a failure (invalid or closed
  // handle, broken pipe, full disk) ends the write silently, and the run goes on unchanged.
  void write_console(const char* bytes, std::size_t size) noexcept {
    while (size > 0) {
      const DWORD chunk = DWORD(std::min<std::size_t>(size, 1u << 30));
      DWORD written = 0;
      if (!calls_.write(console_, bytes, chunk, written)) {
        return;
      }
      if (written == 0) {
        calls_.wait_for_room();
      }
      written = std::min(written, chunk);
      bytes += written;
      size -= written;
    }
  }

 private:
  Calls calls_;
  HANDLE console_;
  TimeOfDay anchor_;
  std::int64_t anchor_count_;
  std::uint64_t per_second_;
};

using SystemHost = BasicSystemHost<SystemCalls>;

static_assert(Host<SystemHost>);

}  // namespace trivelox::platform
