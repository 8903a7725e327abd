// The workload trace's record: the triangle work record after each pass, as 24 little-endian
// binary32 values (screen points, camera points, gradient samples, vertex by vertex), every NaN
// written as the quiet NaN 0x7FC00000 so that traces compare byte for byte across machines. The
// trace, the verifier, the bench and the tests all encode it here.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "driver/frame.h"

namespace trivelox::trace {

inline constexpr std::size_t values_per_record = 24;
inline constexpr std::size_t bytes_per_record = values_per_record * 4;
inline constexpr std::uint32_t canonical_nan = 0x7FC00000u;

using Values = std::array<float, values_per_record>;
using Record = std::array<unsigned char, bytes_per_record>;

inline Values record_values(const TriangleWork& work) noexcept {
  Values values{};
  std::size_t i = 0;
  for (const ScreenPoint& p : work.screen) {
    values[i++] = p.sx;
    values[i++] = p.sy;
  }
  for (const CameraPoint& p : work.camera) {
    values[i++] = p.cx;
    values[i++] = p.cy;
    values[i++] = p.cz;
  }
  for (const GradientSample& s : work.sample) {
    values[i++] = s.u;
    values[i++] = s.v;
    values[i++] = s.w;
  }
  return values;
}

inline std::uint32_t canonical_bits(float value) noexcept {
  return std::isnan(value) ? canonical_nan : std::bit_cast<std::uint32_t>(value);
}

inline Record encode_record(const TriangleWork& work) noexcept {
  Record bytes{};
  const Values values = record_values(work);
  for (std::size_t i = 0; i < values_per_record; ++i) {
    const std::uint32_t bits = canonical_bits(values[i]);
    for (std::size_t b = 0; b < 4; ++b) {
      bytes[4 * i + b] = static_cast<unsigned char>(bits >> (8 * b));
    }
  }
  return bytes;
}

}  // namespace trivelox::trace
