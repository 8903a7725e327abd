// The machine's pace: the benchmark's frame loop timed on a steady clock, once on one thread,
// then on many threads at once, each on a workload of its own.
#pragma once

#include <span>
#include <vector>

#include "driver/frame.h"

namespace trivelox::verify {

// The seconds that one run of the benchmark's frame loop takes on a steady clock: the workload
// prepared, then all 2000 frames as the program renders them, with no observer and no prints.
double time_frame_loop(Workload& load);

// Frames rendered on many threads at once, and the wall-clock seconds from their common start to
// the last one's end.
struct RunAtOnce {
  long long frames = 0;                  // of all threads
  std::vector<long long> thread_frames;  // of each, in the order of the workloads
  double seconds = 0;
};

// One thread per workload, each preparing its own, then all together rendering its frames in
// run order (from frame 0, round again after the last) until `seconds` have passed, at least
// one frame each. A fixed time, not a fixed amount of work: many slow CPUs take no longer.
RunAtOnce render_at_once(std::span<ThreadWorkload> loads, double seconds);

// The machine's pace: one run of the frame loop on one thread, then frames on `threads` at once.
struct Pace {
  double one_core_seconds = 0;
  int threads = 1;
  RunAtOnce all_cpus;
};

// The triangles per second of `frames` frames rendered in `seconds`.
double triangles_per_second(double frames, double seconds);

}  // namespace trivelox::verify
