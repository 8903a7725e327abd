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

static_assert(std::numeric_limits<float>::is_iec559, "float must be IEEE 754 binary32");
static_assert(std::numeric_limits<double>::is_iec559, "double must be IEEE 754 binary64");
