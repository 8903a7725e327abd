// trivelox-verify: runs the whole workload and checks every frame's results against the
// known-good digests, then reports how this copy was built, what it computes on, and the pace
// of this machine, on one core and on all it may use, and how fine the benchmark's figure is.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "platform/exit_status.h"
#include "platform/fpu.h"
#include "platform/machine.h"
#include "platform/port.h"
#include "platform/printable.h"
#include "platform/version.h"
#include "tools/known_digests.h"
#include "tools/reference_trace.h"
#include "tools/tool_output.h"
#include "tools/verify.h"
#include "tools/verify_progress.h"
#include "tools/verify_report.h"

namespace {

constexpr const char* program = "trivelox-verify";

constexpr const char* usage_text =
    "Usage: trivelox-verify [--json] [--against FILE]\n"
    "       trivelox-verify --help | --version\n"
    "\n"
    "Runs the Trivelox benchmark's whole workload (2000 frames of 2000 triangles, untimed)\n"
    "through the benchmark's own frame loop and kernels, hashes each frame's trace as\n"
    "trivelox-trace writes it, and compares every frame with the known-good SHA-256 digests.\n"
    "Prints the verdict, the version, how this build computes and what machine it runs on.\n"
    "It also times the benchmark's frame loop on one core and on every logical CPU this\n"
    "process may use at once (each thread its own workload), gives the speed-up, says how\n"
    "many of the benchmark's 100 Hz ticks one run takes and how far apart neighbouring\n"
    "figures of the benchmark are at that pace. On a terminal it shows on standard error\n"
    "that it is working.\n"
    "\n"
    "Options:\n"
    "  --json          the report as one JSON object (fields: man trivelox-verify)\n"
    "  --against FILE  FILE is a binary trace that trivelox-trace wrote on a machine where\n"
    "                  this check passes (trivelox-trace --frames A:B > FILE): for the first\n"
    "                  differing frame, show the first value that differs and its known-good\n"
    "                  value from FILE\n"
    "  --help          show this text\n"
    "  --version       show the version and the commit it was built from\n"
    "\n"
    "Exit status: %d when every frame matches, %d when any differs, %d on a usage error or an\n"
    "--against FILE that cannot be read or is not a known-good trace,\n"
    "%d when the report could not be written to standard output. The timing never changes\n"
    "the verdict or the status.\n";

int usage_error(const char* message, const char* argument) {
  return trivelox::tools::usage_error(program, message, argument);
}

// Static storage, as in the benchmark.
trivelox::Workload workload;

// The run, whose status the program ends with.
int run(int argc, char** argv) {
  using namespace trivelox;
  platform::prepare_tool_output();
  verify::Format format = verify::Format::text;
  std::optional<std::string> against;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      tools::Output out;
      out.printf(usage_text, status_success, status_mismatch, status_usage, status_output_lost);
      return tools::finish_output(out, program, "the help text", status_success);
    }
    if (arg == "--version") {
      tools::Output out;
      out.append(version_line(program) + "\n");
      return tools::finish_output(out, program, "the version", status_success);
    }
    if (arg == "--json") {
      format = verify::Format::json;
    } else if (arg == "--against") {
      if (i + 1 == argc) {
        return usage_error("missing file after", argv[i]);
      }
      against = argv[++i];
    } else if (arg.starts_with("--against=")) {
      against = std::string(arg.substr(10));
    } else {
      return usage_error("unknown argument", argv[i]);
    }
  }
  // The known-good trace is checked before the run, not after it.
  verify::ReferenceTrace reference;
  if (against) {
    const std::string problem = reference.open(*against);
    if (!problem.empty()) {
      std::fprintf(stderr, "%s: %s\n", program, platform::printable(problem).c_str());
      return status_usage;
    }
  }

  platform::reset_fpu();
  verify::Findings findings;
  findings.against = against.value_or("");
  {
    verify::Progress progress(stderr, platform::error_is_terminal());
    progress.step("timing the frame loop on one core");
    findings.pace.one_core_seconds = verify::time_frame_loop(workload);

    progress.step("checking every frame");
    const verify::WorkloadDigests digests = verify::hash_workload(
        workload, [&progress](int frame, int triangle, trace::EncodedRecord&) {
          if (triangle == 0) {
            progress.frames_done(frame);
          }
        });
    findings.verdict = verify::compare(digests, verify::known_frame_digests());

    if (against) {
      verify::find_known_good_value(reference, workload, findings,
                                    [](int, int, trace::EncodedRecord&) {});
    }

    // Last, as it needs what the system may refuse: a thread per CPU, and their memory.
    const int threads = std::max(1, platform::usable_cpus());
    const std::string all_cpus = "timing it on " + std::to_string(threads) + " CPUs at once";
    progress.step(all_cpus.c_str());
    findings.pace.threads = threads;
    const std::unique_ptr<ThreadWorkload[]> loads(new (std::nothrow)
                                                      ThreadWorkload[std::size_t(threads)]);
    if (loads) {
      // As long as the run on one core took.
      findings.pace.all_cpus = verify::render_at_once({loads.get(), std::size_t(threads)},
                                                      findings.pace.one_core_seconds);
    } else {
      findings.pace.all_cpus.refused = "not enough memory for their workloads";
    }
  }
  tools::Output out;
  return verify::deliver_report(out, findings, format);
}

}  // namespace

int main(int argc, char** argv) {
  argv = trivelox::platform::utf8_arguments(argc, argv);
  return trivelox::platform::finish_tool(run(argc, argv));
}
