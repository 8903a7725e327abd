// The floating-point unit's start-up state, and reading it back.
#pragma once

#include <cstdint>

namespace trivelox::platform {

// The control setting that governs the arithmetic on this target, as it reads now (control bits
// only: status flags are left out).
struct FpuSetting {
  const char* unit;           // what computes: "x87", "SSE2", "FP/SIMD", "VFP", ...
  const char* register_name;  // "control word", "MXCSR control", "FPCR", "FPSCR control", ...
  std::uint32_t value;
};

// Resets the unit that computes the workload and gives it the one setting the run uses (each
// processor's setting is in platform/processor.h): no exception traps (all masked), round to
// nearest with ties to even, no flush-to-zero, denormals-are-zero, default-NaN or other non-IEEE
// mode, status flags cleared, and on the x87 double precision. Nothing changes it afterwards.
void reset_fpu() noexcept;

FpuSetting current_fpu_setting() noexcept;

// The value reset_fpu() puts in that register.
std::uint32_t expected_fpu_setting() noexcept;

}  // namespace trivelox::platform
