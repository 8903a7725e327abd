// trivelox-trace's output: the trace of a range of frames, as binary records or as text lines.
#pragma once

#include <cmath>
#include <memory>

#include "driver/frame_loop.h"
#include "driver/trace_record.h"
#include "tools/output.h"

namespace trivelox::trace {

// One readable line: frame, triangle, then the 24 values to nine significant digits.
inline void write_text_record(tools::Output& out, int frame, int triangle,
                              const TriangleWork& work) {
  out.printf("%d %d", frame, triangle);
  for (float value : record_values(work)) {
    if (std::isnan(value)) {
      out.append(" nan");
    } else {
      out.printf(" %.9g", double(value));
    }
  }
  out.append("\n");
}

// Runs frames [first, end) of the workload and writes their trace to `out`, binary or as text,
// each frame handed on whole once it is done. Stops after the first frame that could not be
// delivered, so the output holds whole frames only (a file is cut back to its last whole frame).
// Returns the frame after the last one run: `end` when every frame ran.
inline int write_trace(Workload& load, tools::Output& out, int first, int end, bool text) {
  prepare_workload(load);
  if (text) {
    return run_frames(
        load, first, end,
        [&out](int f, int t, const TriangleWork& work) { write_text_record(out, f, t, work); },
        [&out](int) { return out.flush(); });
  }
  // Each pass leaves its values straight in its record of the frame's buffer; once the frame is
  // done its records are encoded where they lie and written in one piece.
  FrameRecords frame(triangle_count);
  EncodedRecord* const records = frame.records();
  return run_frames(
      load, first, end, NoObserver{},
      [&out, &frame](int) { return out.write(frame.encode(), frame.size()); },
      [records](Workload&, int t) -> TriangleWork& { return FrameRecords::place(records, t); });
}

}  // namespace trivelox::trace
