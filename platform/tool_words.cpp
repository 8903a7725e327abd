// What the tools say on every hosted port (linux/, wasi/, windows/), and their standard error:
// the C library's stderr, which each port's start-up or the C runtime leaves unbuffered.
#include <cstdio>

#include "platform/port.h"

namespace trivelox::platform {

namespace {

// The trace's help text; the whole run's digest comes from the known-good data, the statuses from
// their names.
constexpr const char* trace_help =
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
    "frames 0 to 1999 is\n"
    "%.*s.\n"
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

}  // namespace

void print_error(const char* format, std::va_list arguments) noexcept {
  (void)std::vfprintf(stderr, format, arguments);
}

const ToolConventions& tool_conventions() noexcept {
  static constexpr ToolConventions conventions{
      .newline = "\n",
      .usage_error = "%s: %s '%s'\nTry '%s --help'.\n",
      .output_lost = "%s: could not write %s to standard output: %s\n",
      .upper_case_options = false,
      .slash_help = false,
  };
  return conventions;
}

const TraceWords& trace_words() noexcept {
  static constexpr TraceWords words{
      .program = "trivelox-trace",
      .help = trace_help,
      .usage = "",
      .terminal_refused =
          "%s: not writing the binary trace to a terminal; use --text for readable lines, or %s\n",
  };
  return words;
}

}  // namespace trivelox::platform
