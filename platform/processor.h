// What this program knows of each processor, in one table: the floating-point unit that computes
// the workload, the register that governs it, the run's one setting of that register, how the
// setting is loaded (which clears the status flags too) and read back, the names the reports
// print and the processor's own name for itself. One row per processor; the build takes the row
// of the processor it compiles for. (The kernels' barriers name each processor's floating-point
// register too, and the tests have a row of their own for the settings they start from.)
//
// Every row is a Processor with the same members:
//   architecture            what the reports call the processor ("x86-64", "aarch64", ...)
//   unit                    what computes: "x87", "SSE2", "FP/SIMD", "VFP", ...
//   register_name           "control word", "MXCSR control", "FPCR", "FPSCR control", ...
//   run_setting             the value the start-up loads: no exception traps (all masked), round
//                           to nearest with ties to even, no flush-to-zero, denormals-are-zero,
//                           default-NaN or other non-IEEE mode, and on the x87 double precision
//   control_bits            which bits of the register are control (the rest is status)
//   Image                   the type the register moves as
//   load(setting)           loads the register and clears the status flags
//   read()                  reads the register
//   brand()                 the processor's name for itself, where it has an instruction that
//                           gives one; else empty
#pragma once

#include <array>
#include <bit>
#include <cfenv>
#include <cstdint>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

#include "kernel/numeric_rules.h"

namespace trivelox::platform {

// Whether the target has a fused multiply-add instruction: the build never lets the compiler use
// it, and the reports say so.
#if defined(__FP_FAST_FMA)
inline constexpr bool fused_multiply_add_available = true;
#else
inline constexpr bool fused_multiply_add_available = false;
#endif

// A processor's name for itself: up to 48 characters, then zeros.
using Brand = std::array<char, 49>;

// No instruction gives the processor's name.
struct NoBrand {
  static Brand brand() noexcept { return {}; }
};

#if defined(__i386__) || defined(__x86_64__)
// The brand string of CPUID leaves 0x80000002 to 0x80000004, where the processor has them.
struct CpuidBrand {
  static Brand brand() noexcept {
    Brand text{};
    unsigned highest = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(0x80000000u, &highest, &b, &c, &d) == 0 || highest < 0x80000004u) {
      return text;
    }
    for (unsigned leaf = 0; leaf < 3; ++leaf) {
      unsigned regs[4] = {};
      __get_cpuid(0x80000002u + leaf, &regs[0], &regs[1], &regs[2], &regs[3]);
      std::memcpy(text.data() + sizeof regs * leaf, regs, sizeof regs);
    }
    return text;
  }
};
#endif

#if TRIVELOX_X87_MATH
// The x87: all six exceptions masked, 53-bit precision, round to nearest.
struct Processor : CpuidBrand {
  static constexpr const char* architecture = sizeof(void*) == 8 ? "x86-64" : "i386";
  static constexpr const char* unit = "x87";
  static constexpr const char* register_name = "control word";
  static constexpr std::uint32_t run_setting = 0x127F;
  static constexpr std::uint32_t control_bits = 0xFFFF;
  using Image = std::uint16_t;
  static void load(Image setting) noexcept { asm volatile("fninit\n\tfldcw %0" : : "m"(setting)); }
  static Image read() noexcept {
    Image image = 0;
    asm volatile("fnstcw %0" : "=m"(image));
    return image;
  }
};

#elif defined(__i386__) || defined(__x86_64__)
// SSE2: all six exceptions masked, round to nearest, FTZ and DAZ off; the low six bits are the
// sticky flags.
struct Processor : CpuidBrand {
  static constexpr const char* architecture = sizeof(void*) == 8 ? "x86-64" : "i386";
  static constexpr const char* unit = "SSE2";
  static constexpr const char* register_name = "MXCSR control";
  static constexpr std::uint32_t run_setting = 0x1F80;
  static constexpr std::uint32_t control_bits = 0xFFC0;
  using Image = std::uint32_t;
  static void load(Image setting) noexcept { asm volatile("ldmxcsr %0" : : "m"(setting)); }
  static Image read() noexcept {
    Image image = 0;
    asm volatile("stmxcsr %0" : "=m"(image));
    return image;
  }
};

#elif defined(__aarch64__)
// FPCR: round to nearest, no flush-to-zero, no default NaN, no trap enabled; the flags, in FPSR,
// cleared.
struct Processor : NoBrand {
  static constexpr const char* architecture = "aarch64";
  static constexpr const char* unit = "FP/SIMD";
  static constexpr const char* register_name = "FPCR";
  static constexpr std::uint32_t run_setting = 0;
  static constexpr std::uint32_t control_bits = 0xFFFFFFFF;
  using Image = std::uint64_t;
  static void load(Image setting) noexcept {
    asm volatile("msr fpcr, %0\n\tmsr fpsr, xzr" : : "r"(setting) : "memory");
  }
  static Image read() noexcept {
    Image image = 0;
    asm volatile("mrs %0, fpcr" : "=r"(image));
    return image;
  }
};

#elif defined(__arm__)
// VFP: round to nearest, no flush-to-zero, no default NaN, no trap enabled, scalar operation
// (vector length and stride zero), flags cleared. Control: AHP, DN, FZ, RMode, Stride, Len and
// the trap enables; status: the comparison flags (N, Z, C, V), QC and the cumulative flags.
struct Processor : NoBrand {
#if defined(__ARM_PCS_VFP)
  static constexpr const char* architecture = "armhf (32-bit ARM, hard-float ABI)";
#else
  static constexpr const char* architecture = "arm (32-bit)";
#endif
  static constexpr const char* unit = "VFP";
  static constexpr const char* register_name = "FPSCR control";
  static constexpr std::uint32_t run_setting = 0;
  static constexpr std::uint32_t control_bits = 0x07F79F00;
  using Image = std::uint32_t;
  static void load(Image setting) noexcept {
    asm volatile("vmsr fpscr, %0" : : "r"(setting) : "memory");
  }
  static Image read() noexcept {
    Image image = 0;
    asm volatile("vmrs %0, fpscr" : "=r"(image));
    return image;
  }
};

#elif defined(__powerpc__)
// The FPSCR's low word: round to nearest (RN 0), IEEE mode (NI off), no exception enabled, flags
// cleared; control: RN, NI and the enables VE, OE, UE, ZE, XE. The VSX scalar instructions obey
// the same FPSCR. It moves through a floating-point register.
struct Processor : NoBrand {
  static constexpr const char* architecture = sizeof(void*) == 4 ? "powerpc (32-bit)"
                                              : std::endian::native == std::endian::little
                                                  ? "ppc64le"
                                                  : "ppc64 (big-endian)";
  static constexpr const char* unit = "POWER FPU";
  static constexpr const char* register_name = "FPSCR control";
  static constexpr std::uint32_t run_setting = 0;
  static constexpr std::uint32_t control_bits = 0xFF;
  using Image = std::uint64_t;
  static void load(Image setting) noexcept {
    asm volatile("mtfsf 0xff, %0" : : "d"(setting) : "memory");
  }
  static Image read() noexcept {
    Image image = 0;
    asm volatile("mffs %0" : "=d"(image));
    return image;
  }
};

#elif defined(__s390x__)
// The FPC register: every IEEE exception masked (no trap), round to nearest (BFP rounding mode
// 0), flags and data-exception code cleared; control: the masks and the DFP and BFP rounding
// modes. Binary floating point has no flush-to-zero mode.
struct Processor : NoBrand {
  static constexpr const char* architecture = "s390x (big-endian)";
  static constexpr const char* unit = "IBM Z BFP";
  static constexpr const char* register_name = "FPC control";
  static constexpr std::uint32_t run_setting = 0;
  static constexpr std::uint32_t control_bits = 0xF8000077;
  using Image = std::uint32_t;
  static void load(Image setting) noexcept { asm volatile("sfpc %0" : : "d"(setting) : "memory"); }
  static Image read() noexcept {
    Image image = 0;
    asm volatile("efpc %0" : "=d"(image));
    return image;
  }
};

#elif defined(__riscv)
// fcsr: round to nearest with ties to even (frm 0), accrued flags (fflags) cleared; control:
// frm. The F and D extensions have no trap and no flush-to-zero mode.
struct Processor : NoBrand {
  static constexpr const char* architecture = sizeof(void*) == 8 ? "riscv64" : "riscv32";
  static constexpr const char* unit = "RISC-V F/D";
  static constexpr const char* register_name = "fcsr control";
  static constexpr std::uint32_t run_setting = 0;
  static constexpr std::uint32_t control_bits = 0xE0;
  using Image = std::uint32_t;
  static void load(Image setting) noexcept { asm volatile("fscsr %0" : : "r"(setting) : "memory"); }
  static Image read() noexcept {
    Image image = 0;
    asm volatile("frcsr %0" : "=r"(image));
    return image;
  }
};

#elif defined(__wasm__)
// WebAssembly: the arithmetic always rounds to nearest with ties to even, keeps subnormals, gives
// the IEEE default result for every exception and has no status flags; it has no control
// register (no control bits), so there is nothing to load.
struct Processor : NoBrand {
  static constexpr const char* architecture = sizeof(void*) == 8 ? "wasm64" : "wasm32";
  static constexpr const char* unit = "WebAssembly";
  static constexpr const char* register_name = "fixed setting";
  static constexpr std::uint32_t run_setting = 0;
  static constexpr std::uint32_t control_bits = 0;
  using Image = std::uint32_t;
  static void load(Image) noexcept {}
  static Image read() noexcept { return 0; }
};

#else
// A processor without its own row: the C library's default environment, and its rounding mode
// as the setting.
struct Processor : NoBrand {
  static constexpr const char* architecture = "unknown architecture";
  static constexpr const char* unit = "unknown";
  static constexpr const char* register_name = "rounding mode";
  static constexpr std::uint32_t run_setting = FE_TONEAREST;
  static constexpr std::uint32_t control_bits = 0xFFFFFFFF;
  using Image = std::uint32_t;
  static void load(Image setting) noexcept {
    std::fesetenv(FE_DFL_ENV);
    std::fesetround(int(setting));
  }
  static Image read() noexcept { return Image(std::fegetround()); }
};
#endif

}  // namespace trivelox::platform
