// trivelox-verify: runs the whole workload and checks every frame's results against the
// known-good digests, then reports how this copy was built, what it computes on, and the pace
// of this machine, on one core and on all it may use, and how fine the benchmark's figure is.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exit_status.h"
#include "platform/fpu.h"
#include "platform/machine.h"
#include "platform/port.h"
#include "platform/printable.h"
#include "platform/version.h"
#include "tools/compare.h"
#include "tools/known_digests.h"
#include "tools/number_option.h"
#include "tools/reference_trace.h"
#include "tools/tool_output.h"
#include "tools/verify.h"
#include "tools/verify_progress.h"
#include "tools/verify_report.h"

namespace {

constexpr const char* program = "trivelox-verify";

constexpr const char* usage_text =
    "Usage: trivelox-verify [--json] [--rounds N] [--seconds S] [--against FILE]\n"
    "       trivelox-verify --compare FILE... [--svg SVG]\n"
    "       trivelox-verify --help | --version\n"
    "\n"
    "Runs the Trivelox benchmark's whole workload (2000 frames of 2000 triangles, untimed)\n"
    "through the benchmark's own frame loop and kernels, hashes each frame's trace as\n"
    "trivelox-trace writes it, and compares every frame with the known-good SHA-256 digests.\n"
    "Prints the verdict, the version, how this build computes and what machine it runs on.\n"
    "Then it gives the score to quote: it times rounds of the benchmark's whole frame loop\n"
    "on one core (the median of the rounds, and how far apart they are), then on every\n"
    "logical CPU this process may use at once, one thread per CPU, each kept on a CPU of its\n"
    "own and timing as many rounds (the total and the speed-up). When the rounds disagree by\n"
    "more than 3 %% or a thread waited for its CPU, it says the machine was busy and that the\n"
    "score may be low. It also says how many of the benchmark's 100 Hz ticks one run takes\n"
    "and how far apart neighbouring figures of the benchmark are at that pace. On a terminal\n"
    "it shows on standard error that it is working.\n"
    "\n"
    "Options:\n"
    "  --json          the report as one JSON object (fields: man trivelox-verify)\n"
    "  --rounds N      time at least N rounds on one core (1 to 1000; default 5)\n"
    "  --seconds S     and go on until S seconds of rounds have passed (0 to 600; default 1)\n"
    "  --against FILE  FILE is a binary trace that trivelox-trace wrote on a machine where\n"
    "                  this check passes (trivelox-trace --frames A:B > FILE): for the first\n"
    "                  differing frame, show the first value that differs and its known-good\n"
    "                  value from FILE\n"
    "  --compare FILE...\n"
    "                  the reports that --json saved, side by side; runs nothing\n"
    "  --svg SVG       with --compare: the same comparison as a chart, written to SVG\n"
    "  --help          show this text\n"
    "  --version       show the version and the commit it was built from\n"
    "\n"
    "Exit status: %d when every frame matches (or the comparison was written), %d when any\n"
    "differs, %d on a usage error, an --against FILE that cannot be read or is not a known-good\n"
    "trace, or a --compare FILE that cannot be read or is no report,\n"
    "%d when the report could not be written to standard output (or the comparison, or its\n"
    "SVG). The timing never changes the verdict or the status.\n";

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
  verify::RoundsAsked asked;
  const char* timing_option = nullptr;  // --rounds or --seconds, which --compare does not take
  std::optional<std::vector<std::string>> compared;  // --compare: the reports' files
  std::optional<std::string> svg;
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
    } else if (arg == "--rounds" || arg == "--seconds" || arg.starts_with("--rounds=") ||
               arg.starts_with("--seconds=")) {
      const bool rounds = arg.starts_with("--rounds");
      timing_option = rounds ? "--rounds" : "--seconds";
      const std::size_t equals = arg.find('=');
      if (equals == std::string_view::npos && i + 1 == argc) {
        return usage_error("missing number after", argv[i]);
      }
      const char* given = equals == std::string_view::npos ? argv[++i] : argv[i] + equals + 1;
      const auto value =
          rounds ? tools::number_in(given, 1, 1000, false) : tools::number_in(given, 0, 600, true);
      if (!value) {
        return usage_error(rounds ? "--rounds takes a whole number from 1 to 1000, not"
                                  : "--seconds takes a number from 0 to 600, not",
                           given);
      }
      if (rounds) {
        asked.rounds = int(*value);
      } else {
        asked.seconds = *value;
      }
    } else if (arg == "--against") {
      if (i + 1 == argc) {
        return usage_error("missing file after", argv[i]);
      }
      against = argv[++i];
    } else if (arg.starts_with("--against=")) {
      against = std::string(arg.substr(10));
    } else if (arg == "--compare") {
      compared = compared.value_or(std::vector<std::string>{});
    } else if (arg == "--svg" || arg.starts_with("--svg=")) {
      if (arg == "--svg" && i + 1 == argc) {
        return usage_error("missing file after", argv[i]);
      }
      svg = arg == "--svg" ? std::string(argv[++i]) : std::string(arg.substr(6));
    } else if (compared && !arg.starts_with("-")) {
      compared->emplace_back(arg);
    } else {
      return usage_error("unknown argument", argv[i]);
    }
  }
  if (compared || svg) {
    if (!compared) {
      return usage_error("only with --compare:", "--svg");
    }
    if (compared->empty()) {
      return usage_error("missing file after", "--compare");
    }
    if (svg && svg->empty()) {
      return usage_error("missing file after", "--svg");
    }
    if (format == verify::Format::json || against || timing_option) {
      return usage_error("not with --compare:", against         ? "--against"
                                                : timing_option ? timing_option
                                                                : "--json");
    }
    return verify::compare_reports(*compared, svg.value_or(""));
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

    // The check ran the frame loop just now: the rounds start warm.
    progress.step("timing rounds of the frame loop on one core");
    findings.pace.one_core = verify::time_rounds(workload, asked);

    // Last, as it needs what the system may refuse: a thread per CPU, and their memory.
    const int threads = std::max(1, platform::usable_cpus());
    findings.pace.threads = threads;
    if (threads > 1) {
      const std::string all_cpus = "timing it on " + std::to_string(threads) + " CPUs at once";
      progress.step(all_cpus.c_str());
      const std::unique_ptr<ThreadWorkload[]> loads(new (std::nothrow)
                                                        ThreadWorkload[std::size_t(threads)]);
      if (loads) {
        const std::vector<int> cpus = platform::affinity_cpu_list();
        findings.pace.all_cpus = verify::time_rounds_at_once(
            {loads.get(), std::size_t(threads)}, cpus, int(findings.pace.one_core.seconds.size()));
      } else {
        findings.pace.all_cpus.refused = "not enough memory for their workloads";
      }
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
