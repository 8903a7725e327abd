// The workload trace's record: the triangle work record after each pass, as 24 little-endian
// binary32 values (the screen points, then the camera points, then the gradient samples, each kind
// vertex by vertex), every NaN written as the quiet NaN 0x7FC00000 so that traces compare byte
// for byte across machines. The record's layout, its values' names, its encoder and its decoder
// are all here: the trace, the verifier, the bench and the tests go by them.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "driver/frame.h"

namespace trivelox::trace {

inline constexpr std::size_t values_per_record = 24;
inline constexpr std::size_t bytes_per_record = values_per_record * 4;
inline constexpr std::uint32_t canonical_nan = 0x7FC00000u;

// The values in record order.
inline constexpr std::array<std::string_view, values_per_record> value_names = {
    "sx of vertex 0", "sy of vertex 0", "sx of vertex 1", "sy of vertex 1", "sx of vertex 2",
    "sy of vertex 2", "cx of vertex 0", "cy of vertex 0", "cz of vertex 0", "cx of vertex 1",
    "cy of vertex 1", "cz of vertex 1", "cx of vertex 2", "cy of vertex 2", "cz of vertex 2",
    "u of vertex 0",  "v of vertex 0",  "w of vertex 0",  "u of vertex 1",  "v of vertex 1",
    "w of vertex 1",  "u of vertex 2",  "v of vertex 2",  "w of vertex 2"};

using Values = std::array<float, values_per_record>;
using Record = std::array<unsigned char, bytes_per_record>;
static_assert(sizeof(Record) == bytes_per_record, "records lie back to back in a frame's bytes");

// Calls each(i, value) for the record's values in order.
template <class Each>
inline void for_each_value(const TriangleWork& work, Each&& each) noexcept {
  std::size_t i = 0;
  for (const ScreenPoint& p : work.screen) {
    each(i++, p.sx);
    each(i++, p.sy);
  }
  for (const CameraPoint& p : work.camera) {
    each(i++, p.cx);
    each(i++, p.cy);
    each(i++, p.cz);
  }
  for (const GradientSample& s : work.sample) {
    each(i++, s.u);
    each(i++, s.v);
    each(i++, s.w);
  }
}

inline Values record_values(const TriangleWork& work) noexcept {
  Values values;
  for_each_value(work, [&values](std::size_t i, float value) { values[i] = value; });
  return values;
}

// A value's bits as the trace writes them: every NaN the one quiet NaN. A NaN is the one value
// whose bits, shifted left past the sign, exceed those of infinity: a compare and a select, no
// branch.
inline std::uint32_t canonical_bits(float value) noexcept {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  return std::uint32_t(bits << 1) > 0xFF000000u ? canonical_nan : bits;
}

// Bits in the trace's byte order, and back: the same on a little-endian machine, swapped on a
// big-endian one.
inline std::uint32_t little_endian(std::uint32_t bits) noexcept {
  if constexpr (std::endian::native == std::endian::big) {
    return __builtin_bswap32(bits);
  } else {
    return bits;
  }
}

// Writes the record of `work` to `out`: one 4-byte store per value, every byte written once.
// A record seldom holds a NaN: without one, found by one comparison per value and no branch,
// every value's bits go out as they are; with one, each value is looked at on its own.
inline void encode_record(const TriangleWork& work, unsigned char* out) noexcept {
  bool nan = false;
  for_each_value(work, [&nan](std::size_t, float value) { nan |= std::isnan(value); });
  if (nan) [[unlikely]] {
    for_each_value(work, [out](std::size_t i, float value) {
      const std::uint32_t word = little_endian(canonical_bits(value));
      std::memcpy(out + 4 * i, &word, 4);
    });
    return;
  }
  for_each_value(work, [out](std::size_t i, float value) {
    const std::uint32_t word = little_endian(std::bit_cast<std::uint32_t>(value));
    std::memcpy(out + 4 * i, &word, 4);
  });
}

inline Record encode_record(const TriangleWork& work) noexcept {
  Record bytes;
  encode_record(work, bytes.data());
  return bytes;
}

// The bits of value `i` of the record at `record`.
inline std::uint32_t decode_bits(const unsigned char* record, std::size_t i) noexcept {
  std::uint32_t word;
  std::memcpy(&word, record + 4 * i, 4);
  return little_endian(word);
}

}  // namespace trivelox::trace
