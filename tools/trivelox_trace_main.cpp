// trivelox-trace: the benchmark's workload, frame by frame, with every triangle's results shown.
#include <cstdio>
#include <optional>
#include <string_view>

#include "driver/frame.h"
#include "platform/exit_status.h"
#include "platform/fpu.h"
#include "platform/port.h"
#include "platform/version.h"
#include "tools/known_digests.h"
#include "tools/tool_output.h"
#include "tools/trace.h"
#include "tools/trace_options.h"

namespace {

constexpr const char* program = "trivelox-trace";

// The help text; the whole run's digest comes from the known-good data, the statuses from their
// names.
constexpr const char* usage_head =
    "Usage: trivelox-trace [--frames A:B] [--text]\n"
    "       trivelox-trace --help | --version\n"
    "\n"
    "Runs the Trivelox benchmark's workload (the same scene, frame loop and kernels, untimed)\n"
    "and writes, for each frame in order and each of its 2000 triangles in order, the triangle's\n"
    "work record after its pass: sx, sy of vertices 0, 1, 2; cx, cy, cz of vertices 0, 1, 2;\n"
    "u, v, w of vertices 0, 1, 2.\n"
    "\n"
    "By default each record is 24 little-endian IEEE binary32 values (96 bytes), every NaN\n"
    "written as 0x7FC00000, on standard output, which must not be a terminal. Its SHA-256 over\n"
    "frames 0 to 1999 is\n";
constexpr const char* usage_tail =
    "\n"
    "Options:\n"
    "  --frames A:B  only frames A to B-1 (0 <= A <= B <= 2000; default 0:2000)\n"
    "  --text        one readable line per triangle instead: frame, triangle, the 24 values\n"
    "  --help        show this text\n"
    "  --version     show the version and the commit it was built from\n"
    "\n"
    "Exit status: %d when the whole trace was written, %d on a usage error, %d when standard\n"
    "output could not take it (the trace stops at the first frame with a failed write),\n"
    "%d when standard output is a terminal and the trace is binary.\n";

int usage_error(const char* message, const char* argument) {
  return trivelox::tools::usage_error(program, message, argument);
}

int refuse_terminal() {
  std::fprintf(stderr,
               "%s: not writing the binary trace to a terminal; use --text for readable lines, "
               "or %s\n",
               program, trivelox::platform::trace_redirect_hint());
  return trivelox::status_terminal;
}

trivelox::Workload workload;

// The run, whose status the program ends with.
int run(int argc, char** argv) {
  using namespace trivelox;
  platform::prepare_tool_output();
  trace::FrameRange range;
  bool text = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::optional<trace::FrameRange> parsed;
    if (arg == "--help" || arg == "-h") {
      tools::Output out;
      out.append(usage_head);
      out.printf("%.*s.\n", int(verify::known_whole_run.size()), verify::known_whole_run.data());
      out.printf(usage_tail, status_success, status_usage, status_output_lost, status_terminal);
      return tools::finish_output(out, program, "the help text", status_success);
    } else if (arg == "--version") {
      tools::Output out;
      out.append(version_line(program) + "\n");
      return tools::finish_output(out, program, "the version", status_success);
    } else if (arg == "--text") {
      text = true;
    } else if (arg == "--frames") {
      if (i + 1 == argc) {
        return usage_error("missing frame range after", argv[i]);
      }
      if (!(parsed = trace::parse_frame_range(argv[++i]))) {
        return usage_error("invalid frame range", argv[i]);
      }
      range = *parsed;
    } else if (arg.starts_with("--frames=")) {
      if (!(parsed = trace::parse_frame_range(arg.substr(9)))) {
        return usage_error("invalid frame range", argv[i] + 9);
      }
      range = *parsed;
    } else {
      return usage_error("unknown argument", argv[i]);
    }
  }
  if (!text && platform::output_is_terminal()) {
    return refuse_terminal();
  }

  platform::reset_fpu();
  // The trace is bytes, not text (its text lines too end in LF alone): where the host has a text
  // mode, the C runtime must not put a CR before each LF.
  if (!platform::set_binary_output()) {
    std::fprintf(stderr, "%s: cannot set standard output to binary mode\n", program);
    return status_output_lost;
  }
  // Bytes as they are, its text lines too.
  tools::Output out(false);
  trace::write_trace(workload, out, range.first, range.end, text);
  return tools::finish_output(out, program, "the trace", status_success);
}

}  // namespace

int main(int argc, char** argv) {
  argv = trivelox::platform::utf8_arguments(argc, argv);
  return trivelox::platform::finish_tool(run(argc, argv));
}
