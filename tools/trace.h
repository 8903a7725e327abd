// trivelox-trace's output: the trace of a range of frames, as binary records or as text lines.
#pragma once

#include <cmath>
#include <cstddef>
#include <iterator>
#include <memory>

#include "driver/frame_loop.h"
#include "driver/trace_record.h"
#include "platform/port.h"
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

// Runs frames [first, end) of the workload (prepared) and writes their binary trace to `out`
// through `records`, room for `room` records. Each pass leaves its values straight in its record;
// once the records are all filled, or the frame is done, they are encoded where they lie and
// written in one piece. With room for a whole frame each frame goes out whole; with less, in
// pieces of `room` records (a failed piece is taken back as a failed frame is, the frame's earlier
// pieces stay). Stops after the first frame any of whose pieces could not be delivered. Returns
// the frame after the last one run: `end` when every frame ran. Keep `records` from `new` or
// static storage: the compiler then knows that the passes' stores to it change nothing the loop
// keeps in registers.
template <class Out>
TRIVELOX_INLINE int write_binary_trace(Workload& load, Out& out, EncodedRecord* records,
                                       std::size_t room, int first, int end) {
  if (room >= std::size_t(triangle_count)) {
    return run_frames(
        load, first, end, NoObserver{},
        [&out, records](int) {
          encode_in_place(records[0].data(), triangle_count);
          return out.write(records[0].data(), triangle_count * bytes_per_record);
        },
        [records](Workload&, int t) -> TriangleWork& { return FrameRecords::place(records, t); });
  }
  std::size_t filled = 0;
  const auto write_piece = [&] {
    encode_in_place(records[0].data(), filled);
    (void)out.write(records[0].data(), filled * bytes_per_record);
    filled = 0;
  };
  return run_frames(
      load, first, end,
      [&](int, int, const TriangleWork&) {
        if (++filled == room) {
          write_piece();
        }
      },
      [&](int) {
        if (filled != 0) {
          write_piece();
        }
        return out.flush();  // whether every piece so far was delivered
      },
      [records, &filled](Workload&, int) -> TriangleWork& {
        return FrameRecords::place(records, int(filled));
      });
}

// Runs frames [first, end) of the workload and writes their trace to `out`, binary or as text,
// each frame handed on whole once it is done. Stops after the first frame that could not be
// delivered, so the output holds whole frames only (a file is cut back to its last whole frame).
// Returns the frame after the last one run: `end` when every frame ran. A freestanding host (DOS)
// has neither the heap for a frame's records nor the conventional memory: its frames go out in
// pieces of 512 records from static storage, and it has no text (its formatter has no %g).
template <class Out>
inline int write_trace(Workload& load, Out& out, int first, int end, bool text) {
  prepare_workload(load);
  if constexpr (platform::freestanding) {
    (void)text;
    static EncodedRecord piece[512];
    return write_binary_trace(load, out, piece, std::size(piece), first, end);
  } else {
    if (text) {
      return run_frames(
          load, first, end,
          [&out](int f, int t, const TriangleWork& work) { write_text_record(out, f, t, work); },
          [&out](int) { return out.flush(); });
    }
    // The frame's buffer, from `new`.
    FrameRecords frame(triangle_count);
    return write_binary_trace(load, out, frame.records(), triangle_count, first, end);
  }
}

}  // namespace trivelox::trace
