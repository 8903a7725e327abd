// The machine's pace: the benchmark's frame loop timed on a steady clock, once on one thread,
// then on many threads at once, each on a workload of its own.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <thread>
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
  std::vector<long long> thread_frames;  // of each thread that started, in workload order
  double seconds = 0;
  // A thread the system would not start (a limit on processes or memory) is none of the run's;
  // why the first of them could not, "" when every one started.
  std::string refused;
};

// Starts a thread running `work`, or throws std::system_error as std::thread does.
using ThreadStarter = std::thread (*)(std::function<void()> work);
std::thread start_thread(std::function<void()> work);

// One thread per workload, each preparing its own, then all together rendering its frames in
// run order (from frame 0, round again after the last) until `seconds` have passed, at least
// one frame each. A fixed time, not a fixed amount of work: many slow CPUs take no longer. The
// workloads whose threads cannot start are left out.
RunAtOnce render_at_once(std::span<ThreadWorkload> loads, double seconds,
                         ThreadStarter start = start_thread);

// The machine's pace: one run of the frame loop on one thread, then frames on `threads` at once.
struct Pace {
  double one_core_seconds = 0;
  int threads = 1;  // asked for; all_cpus.thread_frames has those that started
  RunAtOnce all_cpus;
};

// The triangles per second of `frames` frames rendered in `seconds`.
double triangles_per_second(double frames, double seconds);

}  // namespace trivelox::verify
