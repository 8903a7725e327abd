// trivelox-verify's report: the verdict, the whole run's digest, what built this copy and what it
// computes on, and how fine the benchmark's figure is at this machine's pace.
#pragma once

#include <cstdint>
#include <cstdio>

#include "driver/frame.h"
#include "tools/output.h"
#include "tools/verify.h"

namespace trivelox::verify {

// How fine trivelox's figure is at the pace of one timed run of its frame loop. The program
// counts whole ticks of 100 Hz (a run shorter than one tick as one tick) and prints
// 400000000 / ticks, so at this pace it prints `figure` or, one tick slower, `next_figure`.
struct Fineness {
  double ticks = 0;               // the run's length in ticks
  std::uint32_t whole_ticks = 0;  // ticks counted whole, at least 1
  std::uint32_t figure = 0;       // 400000000 / whole_ticks
  std::uint32_t next_figure = 0;  // 400000000 / (whole_ticks + 1)
  double step_percent = 0;        // how far apart the two are: about 100 / whole_ticks
};

Fineness fineness(double seconds);

// The seconds that one run of the benchmark's frame loop takes on a steady clock: the workload
// prepared, then all 2000 frames as the program renders them, with no observer and no prints.
double time_frame_loop(Workload& load);

// Writes the report to `out` and returns the exit status: 0 when every frame matches, 1 when any
// differs, 3 when the report could not be written (said on standard error, with the verdict).
int deliver_report(tools::Output& out, const Verdict& verdict, double timed_seconds);

}  // namespace trivelox::verify
