// The loop over the run's frames. The benchmark, the trace, the verifier, its timing and the
// bench all run the workload through this one loop.
#pragma once

#include "driver/frame.h"
#include "kernel/barrier.h"

namespace trivelox {

// The frame observer of a loop that looks at nothing and always goes on.
struct EveryFrame {
  bool operator()(int) const noexcept { return true; }
};

// Renders frames [first, end) in order, each with render_frame (after_triangle sees each finished
// triangle), then calls after_frame(frame), which says whether to go on. Returns the frame after
// the last one rendered: `end` when every frame ran. Each pass leaves its values in
// place(load, triangle), by default the workload's own record. Inlined, so that each caller's loop
// addresses its own workload directly, as the program's does.
template <class TriangleObserver = NoObserver, class FrameObserver = EveryFrame,
          class Place = OwnRecord>
TRIVELOX_INLINE int run_frames(Workload& load, int first, int end,
                               TriangleObserver&& after_triangle = TriangleObserver{},
                               FrameObserver&& after_frame = FrameObserver{},
                               Place&& place = Place{}) {
  for (int frame = first; frame < end; ++frame) {
    render_frame(load, frame, after_triangle, place);
    if (!after_frame(frame)) {
      return frame + 1;
    }
  }
  return end;
}

}  // namespace trivelox
