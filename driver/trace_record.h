// The workload trace's record: the triangle work record after each pass, as 24 little-endian
// binary32 values (the screen points, then the camera points, then the gradient samples, each kind
// vertex by vertex), every NaN written as the quiet NaN 0x7FC00000 so that traces compare byte
// for byte across machines. The record's layout, its values' names, its encoder and its decoder
// are all here: the trace, the verifier, the bench and the tests go by them.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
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

// A pass's values lie in the record's order with nothing between them, so the bytes of a
// TriangleWork, once encoded in place, are its record: a frame's passes can leave their values
// straight in the frame's records.
static_assert(sizeof(TriangleWork) == bytes_per_record && offsetof(TriangleWork, camera) == 24 &&
              offsetof(TriangleWork, sample) == 60 && sizeof(ScreenPoint) == 8 &&
              sizeof(CameraPoint) == 12 && sizeof(GradientSample) == 12);
// A record as the trace holds it: its values' bytes, little-endian, NaN in canonical form.
using EncodedRecord = std::array<unsigned char, bytes_per_record>;
static_assert(sizeof(EncodedRecord) == bytes_per_record,
              "records lie back to back in a frame's bytes");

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

// Writes the values of `work` to `out` as the processor holds them: one 4-byte store per value,
// every byte written once, nothing looked at. The bytes become the record once encode_in_place
// has run over them.
inline void copy_record(const TriangleWork& work, unsigned char* out) noexcept {
  for_each_value(work, [out](std::size_t i, float value) { std::memcpy(out + 4 * i, &value, 4); });
}

// Turns the 4-byte words from `at` to `end` into the trace's, one at a time: the way a big-endian
// machine encodes every record, and a little-endian one what its vector loop leaves.
inline void encode_words(unsigned char* at, const unsigned char* end) noexcept {
  for (; at != end; at += 4) {
    float value;
    std::memcpy(&value, at, 4);
    const std::uint32_t word = little_endian(canonical_bits(value));
    std::memcpy(at, &word, 4);
  }
}

// Turns `count` records written by copy_record, back to back at `bytes`, into the trace's:
// every NaN the one quiet NaN, every value in the trace's byte order. One pass over the words
// with no branch, so that the compiler may do several at once; a frame's records go through it
// together, after the frame.
inline void encode_in_place(unsigned char* bytes, std::size_t count) noexcept {
  unsigned char* const end = bytes + count * bytes_per_record;
  unsigned char* at = bytes;
  if constexpr (std::endian::native == std::endian::little) {
    // Four words at a time, as the vector unit does them where there is one; the compiler's own
    // vectoriser is off for the whole build.
    using Words = std::uint32_t __attribute__((vector_size(16)));
    static_assert(bytes_per_record % sizeof(Words) == 0);
    for (; at != end; at += sizeof(Words)) {
      Words w;
      std::memcpy(&w, at, sizeof w);
      const Words nan = (w << 1) > 0xFF000000u;  // all ones in a NaN's lane
      w = (w & ~nan) | (canonical_nan & nan);
      std::memcpy(at, &w, sizeof w);
    }
  }
  encode_words(at, end);
}

// A frame's records, in one buffer that the frame's passes leave their values in, each in its
// own record (the buffer is not zero-filled: every byte is written before it is read). encode()
// then makes them the trace's bytes where they lie. Keep the address from records() in a local
// variable: from `new`, the compiler knows that the passes' stores to it change nothing the loop
// keeps in registers, which it cannot know of a pointer it loads from this object.
class FrameRecords {
 public:
  explicit FrameRecords(std::size_t count) : count_(count), bytes_(new EncodedRecord[count]) {}

  EncodedRecord* records() const noexcept { return bytes_.get(); }

  // Where the pass of triangle t of records `frame` leaves its values.
  static TriangleWork& place(EncodedRecord* frame, int t) noexcept {
    return *std::launder(reinterpret_cast<TriangleWork*>(frame[t].data()));
  }

  // The frame's bytes, encoded in place; `size()` of them.
  const unsigned char* encode() noexcept {
    encode_in_place(bytes_[0].data(), count_);
    return bytes_[0].data();
  }
  std::size_t size() const noexcept { return count_ * bytes_per_record; }

 private:
  std::size_t count_;
  std::unique_ptr<EncodedRecord[]> bytes_;
};

// Writes the record of `work` to `out`.
inline void encode_record(const TriangleWork& work, unsigned char* out) noexcept {
  copy_record(work, out);
  encode_in_place(out, 1);
}

inline EncodedRecord encode_record(const TriangleWork& work) noexcept {
  EncodedRecord bytes;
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
