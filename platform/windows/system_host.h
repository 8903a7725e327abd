// The Windows host: the clock and the console as the driver uses them.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "driver/host.h"
#include "driver/tick_clock.h"

namespace trivelox::platform {

// The system services the host goes through. The tests put their own in their place, to drive
// the host's code with clocks and devices of their choosing.
struct SystemCalls {
  // The local time of day in milliseconds since midnight.
  static std::uint32_t local_milliseconds() noexcept {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return ((now.wHour * 60u + now.wMinute) * 60u + now.wSecond) * 1000u + now.wMilliseconds;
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

// Hands the bytes to `device` before returning. What a write leaves over is written again, and a
// write that takes nothing for now (a full non-blocking pipe) waits for room. Returns 0, or the
// system's error code of the failure that stopped it.
template <class Calls>
DWORD write_fully(Calls& calls, HANDLE device, const char* bytes, std::size_t size) noexcept {
  while (size > 0) {
    const DWORD chunk = DWORD(std::min<std::size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!calls.write(device, bytes, chunk, written)) {
      const DWORD error = GetLastError();
      return error != 0 ? error : DWORD(ERROR_WRITE_FAULT);
    }
    if (written == 0) {
      calls.wait_for_room();
    }
    written = std::min(written, chunk);
    bytes += written;
    size -= written;
  }
  return 0;
}

template <class Calls>
class BasicSystemHost {
 public:
  // `console` is the standard error handle (or whatever the caller has instead: an invalid handle
  // only loses the output).
  explicit BasicSystemHost(HANDLE console, Calls calls = {}) noexcept
      : calls_(calls), console_(console) {}

  // The local time of day (GetLocalTime), with the milliseconds of its hundredth that have passed
  // in counts of the performance counter, and that counter, as they are now.
  TimeOfDay time_of_day() noexcept {
    const std::uint32_t milliseconds = calls_.local_milliseconds();
    return {milliseconds / 10u, (milliseconds % 10u) * steady_per_second() / 1000u};
  }
  std::uint32_t hundredths_of_day() noexcept { return calls_.local_milliseconds() / 10u; }
  std::uint64_t steady_count() noexcept {
    const std::int64_t now = calls_.counter();
    return now > 0 ? std::uint64_t(now) : 0;
  }
  std::uint64_t steady_per_second() noexcept {
    return std::uint64_t(std::max<std::int64_t>(calls_.counter_frequency(), 1));
  }

  // Hands the bytes to the console device as they are (WriteFile: no C-runtime translation),
  // before returning (write_fully below). A failure (invalid or closed handle, broken pipe, full
  // disk) ends the write silently, and the run goes on unchanged.
  void write_console(const char* bytes, std::size_t size) noexcept {
    (void)write_fully(calls_, console_, bytes, size);
  }

 private:
  Calls calls_;
  HANDLE console_;
};

using SystemHost = BasicSystemHost<SystemCalls>;

static_assert(Host<SystemHost> && FineTimeOfDay<SystemHost>);

}  // namespace trivelox::platform
