// The DOS port: the program's way to DOS through its real-mode start-up (stub.asm), which hands
// it the registers of one interrupt 21h call at a time, and the benchmark's host over it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/tick_clock.h"

namespace trivelox::dos {

// The start-up's link to DOS, at a fixed place below 1 MiB: the registers going in and
// coming out, the far address that makes the call, and the program's PSP segment.
struct Link {
  std::uint32_t eax, ebx, ecx, edx, esi, edi;
  std::uint16_t ds, es;
  std::uint16_t flags, unused;
  std::uint32_t call_offset;
  std::uint16_t call_selector, call_unused;
  std::uint16_t psp;
};
static_assert(offsetof(Link, ds) == 24 && offsetof(Link, flags) == 28 &&
              offsetof(Link, call_offset) == 32 && offsetof(Link, psp) == 40);

inline constexpr std::uint16_t carry_flag = 1;

// Raises interrupt 21h in real mode with the link's registers, and leaves DOS's there.
inline void call(Link& link) noexcept {
  asm volatile("lcall *%0" : : "m"(link.call_offset) : "memory", "cc");
}

// A real-mode segment and offset for a flat address below 1 MiB.
inline std::uint16_t segment_of(const void* p) noexcept {
  return std::uint16_t(reinterpret_cast<std::uintptr_t>(p) >> 4);
}
inline std::uint16_t offset_of(const void* p) noexcept {
  return std::uint16_t(reinterpret_cast<std::uintptr_t>(p) & 15);
}

// Function 40h on a handle, in pieces a real-mode offset can address. Returns whether every byte
// was taken.
inline bool write(Link& link, int handle, const char* bytes, std::size_t size) noexcept {
  while (size > 0) {
    const std::size_t piece = size < 0xFF00 ? size : 0xFF00;
    link.eax = 0x4000;
    link.ebx = std::uint32_t(handle);
    link.ecx = std::uint32_t(piece);
    link.edx = offset_of(bytes);
    link.ds = segment_of(bytes);
    call(link);
    if ((link.flags & carry_flag) != 0 || (link.eax & 0xFFFF) != piece) {
      return false;
    }
    bytes += piece;
    size -= piece;
  }
  return true;
}

// Function 4Ch: the process ends with `status`.
[[noreturn]] inline void exit(Link& link, int status) noexcept {
  link.eax = 0x4C00u | (std::uint32_t(status) & 0xFF);
  call(link);
  for (;;) {
  }
}

// Whether a handle is the console (function 4400h: a device, standard input or output).
inline bool is_console(Link& link, int handle) noexcept {
  link.eax = 0x4400;
  link.ebx = std::uint32_t(handle);
  call(link);
  return (link.flags & carry_flag) == 0 && (link.edx & 0x80) != 0 && (link.edx & 0x03) != 0;
}

// The benchmark's host: the time of day from function 2Ch, the console on handle 2.
class Host {
 public:
  explicit Host(Link& link) noexcept : link_(link) {}

  // Function 2Ch: the time of day in hundredths since midnight.
  std::uint32_t hundredths_of_day() noexcept {
    link_.eax = 0x2C00;
    call(link_);
    // CH hours, CL minutes, DH seconds, DL hundredths
    return hundredths_since_midnight(link_.ecx >> 8 & 0xFF, link_.ecx & 0xFF, link_.edx >> 8 & 0xFF,
                                     link_.edx & 0xFF);
  }

  // DOS has no other clock: the steady count is the time of day's hundredths, counted on from
  // one reading to the next, so that a passing of midnight goes on counting.
  std::uint64_t steady_count() noexcept {
    const std::uint32_t now = hundredths_of_day();
    count_ += (now + ticks_per_day - last_) % ticks_per_day;
    last_ = now;
    return count_;
  }
  static constexpr std::uint64_t steady_per_second() noexcept { return ticks_per_second; }

  // A device that refuses the bytes loses them.
  void write_console(const char* bytes, std::size_t size) noexcept {
    (void)write(link_, 2, bytes, size);
  }

 private:
  Link& link_;
  std::uint32_t last_ = 0;
  std::uint64_t count_ = 0;
};

}  // namespace trivelox::dos
