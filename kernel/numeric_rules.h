// The arithmetic of the kernels is exact to the last bit only when every operation is a binary64
// operation in the written order and every stored value a binary32 value. The build enforces the
// flags for that; this header refuses a translation unit compiled against them.
#pragma once

#include <limits>

#if defined(__FAST_MATH__)
#error "the kernels must not be compiled with -ffast-math"
#endif
#if defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__
#error "the kernels need infinities and NaNs (no -ffinite-math-only)"
#endif

// Whether the x87 register stack carries the arithmetic (32-bit x86 without SSE2 math): the one
// definition that the kernels, the start-up and the reports go by.
#if (defined(__i386__) || defined(__x86_64__)) && !defined(__SSE2_MATH__)
#define TRIVELOX_X87_MATH 1
#else
#define TRIVELOX_X87_MATH 0
#endif

static_assert(std::numeric_limits<float>::is_iec559, "float must be IEEE 754 binary32");
static_assert(std::numeric_limits<double>::is_iec559, "double must be IEEE 754 binary64");

namespace trivelox {

// Rounds a binary64 value to binary32, to nearest with ties to even: the one place where the
// arithmetic narrows. Where the x87 computes, a compiler may keep a "rounded" value in an
// 80-bit register and use it unrounded; passing it through a binary32 memory slot makes the
// rounding real. Elsewhere the conversion itself rounds.
inline float to_single(double value) noexcept {
#if TRIVELOX_X87_MATH
  float single = float(value);
  asm("" : "+m"(single));
  return single;
#else
  return float(value);
#endif
}

}  // namespace trivelox
