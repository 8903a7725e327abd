// trivelox-verify: runs the whole workload and checks every frame's results against the
// known-good digests, then reports how this copy was built, what it computes on, and how fine
// the benchmark's figure is on this machine.
#include <cstdio>
#include <cstring>

#include "platform/exit_status.h"
#include "platform/fpu.h"
#include "platform/version.h"
#include "tools/known_digests.h"
#include "tools/tool_output.h"
#include "tools/verify.h"
#include "tools/verify_report.h"

namespace {

constexpr const char* program = "trivelox-verify";

// The help text, with the statuses from their names.
constexpr const char* usage_text =
    "Usage: trivelox-verify\n"
    "       trivelox-verify --help | --version\n"
    "\n"
    "Runs the Trivelox benchmark's whole workload (2000 frames of 2000 triangles, untimed)\n"
    "through the benchmark's own frame loop and kernels, hashes each frame's trace as\n"
    "trivelox-trace writes it, and compares every frame with the known-good SHA-256 digests.\n"
    "Prints the verdict, the version and how this build computes. It also times one run of\n"
    "the benchmark's frame loop and says how many of the benchmark's 100 Hz ticks it takes\n"
    "and how far apart neighbouring figures of the benchmark are at that pace.\n"
    "\n"
    "Options:\n"
    "  --help        show this text\n"
    "  --version     show the version and the commit it was built from\n"
    "\n"
    "Exit status: %d when every frame matches, %d when any differs, %d on a usage error,\n"
    "%d when the report could not be written to standard output. The timing never changes\n"
    "the verdict or the status.\n";

// Static storage, as in the benchmark.
trivelox::Workload workload;

}  // namespace

int main(int argc, char** argv) {
  using namespace trivelox;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf(usage_text, status_success, status_mismatch, status_usage, status_output_lost);
      return tools::finish_output(stdout, program, "the help text", status_success);
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::puts(version_line(program).c_str());
      return tools::finish_output(stdout, program, "the version", status_success);
    }
    std::fprintf(stderr, "%s: unknown argument '%s'\nTry 'trivelox-verify --help'.\n", program,
                 argv[i]);
    return status_usage;
  }
  platform::reset_fpu();
  const double timed_seconds = verify::time_frame_loop(workload);
  const verify::WorkloadDigests digests =
      verify::hash_workload(workload, [](int, int, trace::Record&) {});
  const verify::Verdict verdict = verify::compare(digests, verify::known_frame_digests());
  return verify::deliver_report(stdout, verdict, timed_seconds);
}
