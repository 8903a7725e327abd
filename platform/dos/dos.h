// The DOS port: the program's way to DOS through its real-mode start-up (stub.asm), which hands
// it the registers of one interrupt 21h call at a time, and the benchmark's host over it. What
// decides anything is written over a call passed in (a template's parameter), so that the host's
// tests build it for the build machine with DOS's answers scripted; the DOS programs alone
// (TRIVELOX_DOS_PROGRAM) have the start-up's call, and the functions and types that use it.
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
  std::uint16_t flags;
  std::uint16_t manager;  // the memory manager, as the start-up found it (MemoryManager)
  std::uint32_t call_offset;
  std::uint16_t call_selector, call_unused;
  std::uint16_t psp;
};
static_assert(offsetof(Link, ds) == 24 && offsetof(Link, flags) == 28 &&
              offsetof(Link, manager) == 30 && offsetof(Link, call_offset) == 32 &&
              offsetof(Link, psp) == 40);

inline constexpr std::uint16_t carry_flag = 1;

// Link::manager: what the program runs under.
enum class MemoryManager : std::uint16_t { none = 0, xms = 1, vcpi = 2 };

// The DOS calls below are made through `call`, a function object that takes the link with the
// registers going in and leaves DOS's there: in the programs, StubCall, which raises interrupt
// 21h through the start-up; in the host's tests, one that answers as DOS would (or would not).
#if defined(TRIVELOX_DOS_PROGRAM)
struct StubCall {
  // Raises interrupt 21h in real mode with the link's registers, and leaves DOS's there.
  void operator()(Link& link) const noexcept {
    asm volatile("lcall *%0" : : "m"(link.call_offset) : "memory", "cc");
  }
};

inline void call(Link& link) noexcept {
  StubCall{}(link);
}
#endif

// A real-mode segment and offset for a flat address below 1 MiB.
inline std::uint16_t segment_of(const void* p) noexcept {
  return std::uint16_t(reinterpret_cast<std::uintptr_t>(p) >> 4);
}
inline std::uint16_t offset_of(const void* p) noexcept {
  return std::uint16_t(reinterpret_cast<std::uintptr_t>(p) & 15);
}

// Function 40h on a handle, in pieces a real-mode offset can address. Returns whether every byte
// was taken: a piece DOS took only part of (a full disk takes what fits, and says no error) ends
// the write as one it refused.
template <class Call>
bool write(Link& link, int handle, const char* bytes, std::size_t size, Call&& call) noexcept {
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

// Whether function 4400h's device information word names the console. Bit 7 tells a device from
// a file, whose word holds its drive's number in bits 0-5 instead (C: is 2, D: is 3): only a
// device's bits 0 and 1 say standard input and standard output. NUL (bit 2), the clock (bit 3), a
// printer or a serial port are devices but not the console.
constexpr bool is_console_device(std::uint16_t information) noexcept {
  return (information & 0x80) != 0 && (information & 0x03) != 0;
}

// Whether a handle is the console (function 4400h, which a closed handle fails).
template <class Call>
bool is_console(Link& link, int handle, Call&& call) noexcept {
  link.eax = 0x4400;
  link.ebx = std::uint32_t(handle);
  call(link);
  return (link.flags & carry_flag) == 0 && is_console_device(std::uint16_t(link.edx));
}

// A handle's output over a whole run (the trace on standard output): each write hands its bytes
// to DOS while every one before was taken whole. Once one was not, nothing more is written (the
// rest of the output would follow a gap) and the output stays lost, whatever DOS would have made
// of the later ones.
template <class Call>
class BasicHandleOutput {
 public:
  BasicHandleOutput(Link& link, int handle, Call call = Call()) noexcept
      : link_(link), handle_(handle), call_(call) {}

  // Whether everything so far, these bytes too, reached the handle.
  bool write(const char* bytes, std::size_t size) noexcept {
    delivered_ = delivered_ && dos::write(link_, handle_, bytes, size, call_);
    return delivered_;
  }
  bool delivered() const noexcept { return delivered_; }

 private:
  Link& link_;
  int handle_;
  [[no_unique_address]] Call call_;
  bool delivered_ = true;
};

// The benchmark's host: the time of day from function 2Ch, the console on handle 2.
template <class Call>
class BasicHost {
 public:
  explicit BasicHost(Link& link, Call call = Call()) noexcept : link_(link), call_(call) {}

  // Function 2Ch: the time of day in hundredths since midnight.
  std::uint32_t hundredths_of_day() noexcept {
    link_.eax = 0x2C00;
    call_(link_);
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
    (void)write(link_, 2, bytes, size, call_);
  }

 private:
  Link& link_;
  [[no_unique_address]] Call call_;
  std::uint32_t last_ = 0;
  std::uint64_t count_ = 0;
};

// The finest clock a PC has: the 8254 timer's channel 0, which counts down at 1193182 Hz from
// 65536 and raises interrupt 8 (IRQ 0) each time round, where the BIOS counts its ticks (18.2 a
// second) at 0040:006C and starts again from 0 at midnight. A reading, taken with interrupts off:
// the BIOS's tick count, the timer's count latched, and whether IRQ 0 waits in the interrupt
// controller, raised but not yet served.
inline constexpr double timer_hertz = 3579545.0 / 3;  // the PC's 14.31818 MHz crystal / 12
inline constexpr std::uint32_t bios_ticks_per_day = 0x1800B0;
inline constexpr std::uint64_t timer_counts_per_day = std::uint64_t(bios_ticks_per_day) << 16;

struct TimerReading {
  std::uint32_t bios_ticks = 0;
  std::uint16_t count = 0;  // as latched: 0 stands for 65536
  bool tick_waiting = false;
};

// A reading as the timer's counts since midnight. In the rate generator's mode (which the clock
// below sets) the count falls by one each count, 65536 (read as 0) down to 1, and the interrupt
// is raised as it starts again. One that waits was raised before the latch when the count has
// only just started again (less than half a tick gone), and after it when the count was near its
// end: only the first is a tick the BIOS's count lacks.
constexpr std::uint64_t timer_counts_since_midnight(const TimerReading& r) noexcept {
  const std::uint32_t gone = (0x10000u - r.count) & 0xFFFFu;
  const std::uint64_t ticks = std::uint64_t(r.bios_ticks) + (r.tick_waiting && gone < 0x8000u);
  return ((ticks << 16) + gone) % timer_counts_per_day;
}

// A steady count of the timer's counts over readings of `Timer` (start() sets its channel 0 to
// the rate generator, at the BIOS's rate; stop() puts back the BIOS's square wave; read() gives a
// TimerReading): from one reading to the next it counts on, across midnight too. A reading a
// little behind the last (less than two ticks: a timer whose latch and interrupt disagree at a
// tick's edge) counts as no time passed, not as a day.
template <class Timer>
class BasicFineClock {
 public:
  constexpr explicit BasicFineClock(Timer timer = Timer()) noexcept : timer_(timer) {}

  void start() noexcept {
    timer_.start();
    last_ = timer_counts_since_midnight(timer_.read());
  }
  void stop() noexcept { timer_.stop(); }

  std::uint64_t count() noexcept {
    const std::uint64_t now = timer_counts_since_midnight(timer_.read());
    const std::uint64_t gone = (now + timer_counts_per_day - last_) % timer_counts_per_day;
    if (gone <= timer_counts_per_day - 2 * 0x10000u) {
      count_ += gone;
      last_ = now;
    }
    return count_;
  }

 private:
  [[no_unique_address]] Timer timer_;
  std::uint64_t last_ = 0;
  std::uint64_t count_ = 0;
};

#if defined(TRIVELOX_DOS_PROGRAM)
inline bool write(Link& link, int handle, const char* bytes, std::size_t size) noexcept {
  return write(link, handle, bytes, size, StubCall{});
}

inline bool is_console(Link& link, int handle) noexcept {
  return is_console(link, handle, StubCall{});
}

// Function 4Ch: the process ends with `status`.
[[noreturn]] inline void exit(Link& link, int status) noexcept {
  link.eax = 0x4C00u | (std::uint32_t(status) & 0xFF);
  call(link);
  for (;;) {
  }
}

// Channel 0 of the PC's timer and the BIOS's tick count, through the ports and the BIOS's data
// area, which the program reaches as it is (it runs with every privilege, below 1 MiB).
struct HardwareTimer {
  static void out(std::uint16_t port, std::uint8_t value) noexcept {
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(port) : "memory");
  }
  static std::uint8_t in(std::uint16_t port) noexcept {
    std::uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port) : "memory");
    return value;
  }
  // Interrupts off, and whether they were on.
  static bool interrupts_off() noexcept {
    std::uint32_t flags;
    asm volatile("pushfl\n\tpopl %0\n\tcli" : "=r"(flags) : : "memory");
    return (flags & 0x200) != 0;
  }
  static void interrupts_back(bool on) noexcept {
    if (on) {
      asm volatile("sti" : : : "memory");
    }
  }
  // Channel 0, both bytes of its count, in `mode`, counting from 65536 (the BIOS's rate).
  static void set_mode(std::uint8_t mode) noexcept {
    const bool on = interrupts_off();
    out(0x43, std::uint8_t(0x30 | mode << 1));
    out(0x40, 0);
    out(0x40, 0);
    interrupts_back(on);
  }
  void start() noexcept { set_mode(2); }
  void stop() noexcept { set_mode(3); }
  TimerReading read() noexcept {
    TimerReading r;
    const bool on = interrupts_off();
    out(0x43, 0x00);  // latch channel 0's count
    const std::uint8_t low = in(0x40);
    const std::uint8_t high = in(0x40);
    out(0x20, 0x0A);  // the first interrupt controller's requests next
    r.tick_waiting = (in(0x20) & 1) != 0;
    asm volatile("movl 0x46C, %0" : "=r"(r.bios_ticks) : : "memory");
    interrupts_back(on);
    r.count = std::uint16_t(high << 8 | low);
    return r;
  }
};

using FineClock = BasicFineClock<HardwareTimer>;
using HandleOutput = BasicHandleOutput<StubCall>;
using Host = BasicHost<StubCall>;
#endif

}  // namespace trivelox::dos
