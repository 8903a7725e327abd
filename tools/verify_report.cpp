#include "tools/verify_report.h"

#include <chrono>
#include <cmath>

#include "build_info.h"
#include "driver/benchmark.h"
#include "driver/frame_loop.h"
#include "kernel/barrier.h"
#include "platform/exit_status.h"
#include "platform/host_info.h"
#include "platform/version.h"
#include "tools/tool_output.h"

namespace trivelox::verify {
namespace {

constexpr const char* program = "trivelox-verify";

}  // namespace

Fineness fineness(double seconds) {
  Fineness f;
  f.ticks = seconds * ticks_per_second;
  const double whole = std::floor(f.ticks);
  f.whole_ticks = whole < 1 ? 1 : whole >= rate_numerator ? rate_numerator : std::uint32_t(whole);
  // The program's own rule from elapsed ticks to the figure.
  f.figure = triangle_rate(0, f.whole_ticks);
  f.next_figure = triangle_rate(0, f.whole_ticks + 1);
  f.step_percent =
      f.next_figure == 0 ? 0 : (double(f.figure) / double(f.next_figure) - 1.0) * 100.0;
  return f;
}

double time_frame_loop(Workload& load) {
  prepare_workload(load);
  const auto start = std::chrono::steady_clock::now();
  run_frames(load, 0, frame_count);
  clobber_memory();
  const auto stop = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(stop - start).count();
}

int deliver_report(std::FILE* out, const Verdict& v, double timed_seconds) {
  if (v.pass) {
    std::fprintf(out, "%s: PASS: all %d frames match the known-good digests\n", program,
                 frame_count);
  } else {
    std::fprintf(out, "%s: FAIL: %d of %d frames differ from the known-good digests\n", program,
                 v.differing_frames, frame_count);
    if (v.first_differing_frame >= 0) {
      std::fprintf(out, "first frame that differs: %d\n", v.first_differing_frame);
      std::fprintf(out, "its values: trivelox-trace --frames %d:%d --text\n",
                   v.first_differing_frame, v.first_differing_frame + 1);
    } else {
      std::fprintf(out, "every frame matches, but the whole run does not\n");
    }
  }
  if (v.whole_run == known_whole_run) {
    std::fprintf(out, "whole run SHA-256: %s (known good)\n", v.whole_run.c_str());
  } else {
    std::fprintf(out, "whole run SHA-256: %s, known good: %.*s\n", v.whole_run.c_str(),
                 int(known_whole_run.size()), known_whole_run.data());
  }
  std::fprintf(out, "version:      %s\n", version_line(program).c_str());
  std::fprintf(out, "compiler:     %s\n", platform::compiler_description().c_str());
  std::fprintf(out, "build:        %s, %s\n", TRIVELOX_BUILD_TYPE, TRIVELOX_BUILD_FLAGS);
  std::fprintf(out, "architecture: %s\n", platform::architecture_description().c_str());
  std::fprintf(out, "FPU:          %s\n", platform::fpu_description().c_str());
  std::fprintf(out, "C library:    %s\n", platform::c_library_description().c_str());

  const Fineness f = fineness(timed_seconds);
  std::fprintf(out, "timed run:    %.1f ticks here; neighbouring figures are %.1f %% apart\n",
               f.ticks, f.step_percent);
  std::fprintf(out, "pace:         %.0f triangles per second in the frame loop alone\n",
               timed_seconds > 0 ? rate_numerator / f.ticks : double(rate_numerator));
  std::fprintf(out, "figure:       %u (%u whole ticks) or %u (%u): up to one step off the pace\n",
               unsigned(f.figure), unsigned(f.whole_ticks), unsigned(f.next_figure),
               unsigned(f.whole_ticks + 1));

  const int status = v.pass ? status_success : status_mismatch;
  if (!tools::delivered(out, program, "the report")) {
    std::fprintf(stderr, "%s: verdict: %s\n", program, v.pass ? "PASS" : "FAIL");
    return status_output_lost;
  }
  return status;
}

}  // namespace trivelox::verify
