#include "platform/fpu.h"

#include <cfenv>

#include "kernel/numeric_rules.h"

namespace trivelox::platform {

#if TRIVELOX_X87_MATH
// The x87 computes: all six exceptions masked, 53-bit precision, round to nearest.
constexpr std::uint16_t x87_control_word = 0x127F;

void reset_fpu() noexcept {
  const std::uint16_t word = x87_control_word;
  asm volatile("fninit\n\tfldcw %0" : : "m"(word));
}

FpuSetting current_fpu_setting() noexcept {
  std::uint16_t word = 0;
  asm volatile("fnstcw %0" : "=m"(word));
  return {"x87", "control word", word};
}

std::uint32_t expected_fpu_setting() noexcept {
  return x87_control_word;
}

#elif defined(__i386__) || defined(__x86_64__)
// SSE2 computes: all six exceptions masked, round to nearest, FTZ and DAZ off, flags clear.
constexpr std::uint32_t mxcsr_setting = 0x1F80;

void reset_fpu() noexcept {
  const std::uint32_t value = mxcsr_setting;
  asm volatile("ldmxcsr %0" : : "m"(value));
}

FpuSetting current_fpu_setting() noexcept {
  std::uint32_t value = 0;
  asm volatile("stmxcsr %0" : "=m"(value));
  constexpr std::uint32_t control_bits = 0xFFC0;  // the low six bits are sticky status flags
  return {"SSE2", "MXCSR control", value & control_bits};
}

std::uint32_t expected_fpu_setting() noexcept {
  return mxcsr_setting;
}

#elif defined(__aarch64__)
// Round to nearest, no flush-to-zero, no default NaN, no trap enabled; status flags cleared.
void reset_fpu() noexcept {
  asm volatile("msr fpcr, xzr\n\tmsr fpsr, xzr" ::: "memory");
}

FpuSetting current_fpu_setting() noexcept {
  std::uint64_t value = 0;
  asm volatile("mrs %0, fpcr" : "=r"(value));
  return {"AArch64 FP/SIMD", "FPCR", std::uint32_t(value)};
}

std::uint32_t expected_fpu_setting() noexcept {
  return 0;
}

#else
void reset_fpu() noexcept {
  std::fesetenv(FE_DFL_ENV);
  std::fesetround(FE_TONEAREST);
}

FpuSetting current_fpu_setting() noexcept {
  return {"unknown", "rounding mode", std::uint32_t(std::fegetround())};
}

std::uint32_t expected_fpu_setting() noexcept {
  return std::uint32_t(FE_TONEAREST);
}
#endif

}  // namespace trivelox::platform
