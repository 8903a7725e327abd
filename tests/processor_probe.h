// What the tests know of each processor beyond the program's own row (platform/processor.h): a
// setting to start a test from and how to see the status flags of the unit that computes. One
// row per processor, as there; a processor without a row here gets the C library's.
//
// Every row is a Probe with the same members:
//   load_other_setting()    another setting than the run's, with status flags raised: round
//                           toward zero, flush-to-zero and denormals-are-zero or default NaN
//                           where the unit has them, the division-by-zero trap enabled and, on
//                           the x87, 64-bit precision
//   raised_flags()          the sticky exception flags of the unit that computes
//   has_default_nan_mode    whether the unit can replace every NaN by one default NaN
//   names_itself            whether the processor has a name for itself that Processor::brand()
//                           reads (and the kernel shows as the model name)
//   control_bits_load_alone whether each bit of the other setting can be loaded alone into the
//                           run's and is then either held as a control bit or seen as a flag by
//                           raised_flags() (not so where the register has flags the C library
//                           does not read: VFP's input-denormal flag, the FPSCR's summary bits)
#pragma once

#include <bit>
#include <cfenv>
#include <cstdint>

#include "platform/processor.h"

namespace trivelox::platform {

// The raised flags as the C library reads them, where it reads the unit that computes.
struct FlagsFromFenv {
  static std::uint32_t raised_flags() noexcept {
    return std::uint32_t(std::fetestexcept(FE_ALL_EXCEPT));
  }
};

#if TRIVELOX_X87_MATH
// The x87's flags are in its status word, apart from the control word.
struct Probe {
  static void load_other_setting() noexcept {
    std::feraiseexcept(FE_INEXACT);
    const std::uint16_t word = 0x0F7B;  // RC toward zero, PC 64 bits, ZM clear
    asm volatile("fldcw %0" : : "m"(word));
  }
  static std::uint32_t raised_flags() noexcept {
    std::uint16_t status = 0;
    asm volatile("fnstsw %0" : "=m"(status));
    return status & 0x3F;
  }
  static constexpr bool has_default_nan_mode = false;
  static constexpr bool names_itself = true;
  static constexpr bool control_bits_load_alone = true;
};

#elif defined(__i386__) || defined(__x86_64__)
// SSE2's flags are the low six bits of MXCSR.
struct Probe {
  static void load_other_setting() noexcept {
    // FTZ, RC toward zero, ZM clear, DAZ; the inexact and overflow flags
    const std::uint32_t value = 0x8000 | 0x6000 | 0x1D80 | 0x40 | 0x28;
    asm volatile("ldmxcsr %0" : : "m"(value));
  }
  static std::uint32_t raised_flags() noexcept { return Processor::read() & 0x3F; }
  static constexpr bool has_default_nan_mode = false;
  static constexpr bool names_itself = true;
  static constexpr bool control_bits_load_alone = true;
};

#elif defined(__aarch64__)
struct Probe : FlagsFromFenv {
  static void load_other_setting() noexcept {
    const std::uint64_t control = 0x02000000 | 0x01000000 | 0x00C00000 | 0x200;  // DN FZ RZ DZE
    const std::uint64_t status = 0x9F;  // every cumulative flag
    asm volatile("msr fpcr, %0\n\tmsr fpsr, %1" : : "r"(control), "r"(status) : "memory");
  }
  static constexpr bool has_default_nan_mode = true;
  static constexpr bool names_itself = false;
  static constexpr bool control_bits_load_alone = true;
};

#elif defined(__arm__)
struct Probe : FlagsFromFenv {
  static void load_other_setting() noexcept {
    const std::uint32_t value = 0x02000000 | 0x01000000 | 0x00C00000 | 0x200 | 0x9F;
    asm volatile("vmsr fpscr, %0" : : "r"(value) : "memory");
  }
  static constexpr bool has_default_nan_mode = true;
  static constexpr bool names_itself = false;
  static constexpr bool control_bits_load_alone = false;
};

#elif defined(__powerpc__)
struct Probe : FlagsFromFenv {
  static void load_other_setting() noexcept {
    // FX, OX and XX raised; ZE, NI, RN toward zero
    const std::uint64_t value = 0x80000000 | 0x10000000 | 0x02000000 | 0x10 | 0x4 | 0x1;
    asm volatile("mtfsf 0xff, %0" : : "d"(std::bit_cast<double>(value)) : "memory");
  }
  static constexpr bool has_default_nan_mode = false;
  static constexpr bool names_itself = false;
  static constexpr bool control_bits_load_alone = false;
};

#elif defined(__s390x__)
struct Probe : FlagsFromFenv {
  static void load_other_setting() noexcept {
    // division-by-zero mask, the overflow and inexact flags, BFP rounding toward zero
    const std::uint32_t value = 0x40000000 | 0x00200000 | 0x00080000 | 0x1;
    asm volatile("sfpc %0" : : "d"(value) : "memory");
  }
  static constexpr bool has_default_nan_mode = false;
  static constexpr bool names_itself = false;
  static constexpr bool control_bits_load_alone = true;
};

#elif defined(__riscv)
struct Probe : FlagsFromFenv {
  static void load_other_setting() noexcept {
    const std::uint32_t value = 0x20 | 0x04 | 0x01;  // frm toward zero; OF and NX
    asm volatile("fscsr %0" : : "r"(value) : "memory");
  }
  static constexpr bool has_default_nan_mode = false;
  static constexpr bool names_itself = false;
  static constexpr bool control_bits_load_alone = true;
};

#elif defined(__wasm__)
// One fixed setting, no flags: nothing to load.
struct Probe {
  static void load_other_setting() noexcept {}
  static std::uint32_t raised_flags() noexcept { return 0; }
  static constexpr bool has_default_nan_mode = false;
  static constexpr bool names_itself = false;
  static constexpr bool control_bits_load_alone = false;
};

#else
// The C library's view: its rounding mode and its flags.
struct Probe : FlagsFromFenv {
  static void load_other_setting() noexcept {
    std::feraiseexcept(FE_INEXACT);
    std::fesetround(FE_TOWARDZERO);
  }
  static constexpr bool has_default_nan_mode = false;
  static constexpr bool names_itself = false;
  static constexpr bool control_bits_load_alone = false;
};
#endif

}  // namespace trivelox::platform
