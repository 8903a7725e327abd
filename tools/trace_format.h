// The workload trace: the triangle work record after each pass, as 24 little-endian binary32
// values (screen points, camera points, gradient samples, vertex by vertex), every NaN written
// as the quiet NaN 0x7FC00000 so that traces compare byte for byte across machines.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>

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

// One readable line: frame, triangle, then the 24 values to nine significant digits.
inline void write_text_record(std::FILE* out, int frame, int triangle, const TriangleWork& work) {
  std::fprintf(out, "%d %d", frame, triangle);
  for (float value : record_values(work)) {
    if (std::isnan(value)) {
      std::fputs(" nan", out);
    } else {
      std::fprintf(out, " %.9g", double(value));
    }
  }
  std::fputc('\n', out);
}

// Runs frames [first, end) of the workload and writes their trace to `out`, binary or as text.
// Stops after the first frame during which a write failed (ferror on `out`). Returns the frame
// after the last one run: `end` when every frame ran.
inline int write_trace(Workload& load, std::FILE* out, int first, int end, bool text) {
  prepare_workload(load);
  for (int frame = first; frame < end; ++frame) {
    if (text) {
      render_frame(load, frame, [out](int f, int t, const TriangleWork& work) {
        write_text_record(out, f, t, work);
      });
    } else {
      render_frame(load, frame, [out](int, int, const TriangleWork& work) {
        const Record record = encode_record(work);
        std::fwrite(record.data(), 1, record.size(), out);
      });
    }
    if (std::ferror(out)) {
      return frame + 1;
    }
  }
  return end;
}

}  // namespace trivelox::trace
