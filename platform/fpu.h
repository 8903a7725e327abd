// The floating-point unit's start-up state, and reading it back.
#pragma once

#include <cstdint>

namespace trivelox::platform {

// The control setting that governs the arithmetic on this target, as it reads now (control bits
// only: status flags are left out).
struct FpuSetting {
  const char* unit;           // what computes: "x87", "SSE2", "AArch64 FP/SIMD", ...
  const char* register_name;  // "control word", "MXCSR", "FPCR", ...
  std::uint32_t value;
};

// Resets the unit that computes the workload and gives it the one setting the run uses: every
// exception masked, round to nearest with ties to even, no flush-to-zero or denormals-are-zero,
// and on the x87 double precision (control word 0x127F). Nothing changes it afterwards.
void reset_fpu() noexcept;

FpuSetting current_fpu_setting() noexcept;

// The value reset_fpu() puts in that register.
std::uint32_t expected_fpu_setting() noexcept;

}  // namespace trivelox::platform
