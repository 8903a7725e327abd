// Bit-exact comparison of binary32 results: the sign of a zero counts, any NaN matches a NaN.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace trivelox::testing {

// The binary32 value with these bits: expected values written as literal bit patterns.
inline float from_bits(std::uint32_t bits) {
  return std::bit_cast<float>(bits);
}

inline ::testing::AssertionResult same_float(float actual, float expected) {
  const bool both_nan = std::isnan(actual) && std::isnan(expected);
  if (both_nan || std::bit_cast<std::uint32_t>(actual) == std::bit_cast<std::uint32_t>(expected)) {
    return ::testing::AssertionSuccess();
  }
  char text[160];
  std::snprintf(text, sizeof text, "got %.9g (0x%08X), expected %.9g (0x%08X)", double(actual),
                unsigned(std::bit_cast<std::uint32_t>(actual)), double(expected),
                unsigned(std::bit_cast<std::uint32_t>(expected)));
  return ::testing::AssertionFailure() << text;
}

}  // namespace trivelox::testing
