#include "platform/fpu.h"

#include <cfenv>

#include "kernel/numeric_rules.h"

namespace trivelox::platform {
namespace {

// The unit that computes, its control register, the run's setting of that register and which of
// its bits are control (the rest is status).
struct ControlRegister {
  const char* unit;
  const char* name;
  std::uint32_t run_setting;
  std::uint32_t control_bits;
};

// Per processor: the register, the type its instructions move it as (Image), and the two
// instructions: TRIVELOX_LOAD_FPU(setting) loads it, which clears the status flags too, and
// TRIVELOX_READ_FPU(image) reads it.
#if TRIVELOX_X87_MATH
// All six exceptions masked, 53-bit precision, round to nearest.
constexpr ControlRegister fpu{"x87", "control word", 0x127F, 0xFFFF};
using Image = std::uint16_t;
#define TRIVELOX_LOAD_FPU(setting) asm volatile("fninit\n\tfldcw %0" : : "m"(setting))
#define TRIVELOX_READ_FPU(image) asm volatile("fnstcw %0" : "=m"(image))

#elif defined(__i386__) || defined(__x86_64__)
// SSE2: all six exceptions masked, round to nearest, FTZ and DAZ off; the low six bits are the
// sticky flags.
constexpr ControlRegister fpu{"SSE2", "MXCSR control", 0x1F80, 0xFFC0};
using Image = std::uint32_t;
#define TRIVELOX_LOAD_FPU(setting) asm volatile("ldmxcsr %0" : : "m"(setting))
#define TRIVELOX_READ_FPU(image) asm volatile("stmxcsr %0" : "=m"(image))

#elif defined(__aarch64__)
// Round to nearest, no flush-to-zero, no default NaN, no trap enabled; the flags, in FPSR,
// cleared.
constexpr ControlRegister fpu{"FP/SIMD", "FPCR", 0, 0xFFFFFFFF};
using Image = std::uint64_t;
#define TRIVELOX_LOAD_FPU(setting) \
  asm volatile("msr fpcr, %0\n\tmsr fpsr, xzr" : : "r"(setting) : "memory")
#define TRIVELOX_READ_FPU(image) asm volatile("mrs %0, fpcr" : "=r"(image))

#elif defined(__arm__)
// VFP: round to nearest, no flush-to-zero, no default NaN, no trap enabled, scalar operation
// (vector length and stride zero), flags cleared. Control: AHP, DN, FZ, RMode, Stride, Len and
// the trap enables; status: the comparison flags (N, Z, C, V), QC and the cumulative flags.
constexpr ControlRegister fpu{"VFP", "FPSCR control", 0, 0x07F79F00};
using Image = std::uint32_t;
#define TRIVELOX_LOAD_FPU(setting) asm volatile("vmsr fpscr, %0" : : "r"(setting) : "memory")
#define TRIVELOX_READ_FPU(image) asm volatile("vmrs %0, fpscr" : "=r"(image))

#elif defined(__powerpc__)
// The FPSCR's low word: round to nearest (RN 0), IEEE mode (NI off), no exception enabled, flags
// cleared; control: RN, NI and the enables VE, OE, UE, ZE, XE. The VSX scalar instructions obey
// the same FPSCR. It moves through a floating-point register.
constexpr ControlRegister fpu{"POWER FPU", "FPSCR control", 0, 0xFF};
using Image = std::uint64_t;
#define TRIVELOX_LOAD_FPU(setting) asm volatile("mtfsf 0xff, %0" : : "d"(setting) : "memory")
#define TRIVELOX_READ_FPU(image) asm volatile("mffs %0" : "=d"(image))

#elif defined(__s390x__)
// The FPC register: every IEEE exception masked (no trap), round to nearest (BFP rounding mode
// 0), flags and data-exception code cleared; control: the masks and the DFP and BFP rounding
// modes. Binary floating point has no flush-to-zero mode.
constexpr ControlRegister fpu{"IBM Z BFP", "FPC control", 0, 0xF8000077};
using Image = std::uint32_t;
#define TRIVELOX_LOAD_FPU(setting) asm volatile("sfpc %0" : : "d"(setting) : "memory")
#define TRIVELOX_READ_FPU(image) asm volatile("efpc %0" : "=d"(image))

#elif defined(__riscv)
// fcsr: round to nearest with ties to even (frm 0), accrued flags (fflags) cleared; control:
// frm. The F and D extensions have no trap and no flush-to-zero mode.
constexpr ControlRegister fpu{"RISC-V F/D", "fcsr control", 0, 0xE0};
using Image = std::uint32_t;
#define TRIVELOX_LOAD_FPU(setting) asm volatile("fscsr %0" : : "r"(setting) : "memory")
#define TRIVELOX_READ_FPU(image) asm volatile("frcsr %0" : "=r"(image))

#else
// A processor without its own entry: the C library's default environment, and its rounding
// mode as the setting.
constexpr ControlRegister fpu{"unknown", "rounding mode", FE_TONEAREST, 0xFFFFFFFF};
using Image = std::uint32_t;
#define TRIVELOX_LOAD_FPU(setting) (std::fesetenv(FE_DFL_ENV), std::fesetround(int(setting)))
#define TRIVELOX_READ_FPU(image) (image = Image(std::fegetround()))
#endif

}  // namespace

void reset_fpu() noexcept {
  const Image setting = fpu.run_setting;
  TRIVELOX_LOAD_FPU(setting);
}

FpuSetting current_fpu_setting() noexcept {
  Image image = 0;
  TRIVELOX_READ_FPU(image);
  return {fpu.unit, fpu.name, std::uint32_t(image) & fpu.control_bits};
}

std::uint32_t expected_fpu_setting() noexcept {
  return fpu.run_setting;
}

}  // namespace trivelox::platform
