// trivelox-trace's output: the trace of a range of frames, as binary records or as text lines.
#pragma once

#include <cmath>
#include <cstdio>

#include "driver/frame_loop.h"
#include "driver/trace_record.h"

namespace trivelox::trace {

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
  const auto written = [out](int) { return !std::ferror(out); };
  if (text) {
    return run_frames(
        load, first, end,
        [out](int f, int t, const TriangleWork& work) { write_text_record(out, f, t, work); },
        written);
  }
  return run_frames(
      load, first, end,
      [out](int, int, const TriangleWork& work) {
        const Record record = encode_record(work);
        std::fwrite(record.data(), 1, record.size(), out);
      },
      written);
}

}  // namespace trivelox::trace
