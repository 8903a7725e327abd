// The benchmark program's command line: none runs the benchmark; --help and --version answer on
// standard output, as every tool of the project does; anything else is refused.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/exit_status.h"
#include "platform/port.h"
#include "platform/printable.h"
#include "platform/version.h"

namespace trivelox::platform {

inline constexpr const char* benchmark_usage =
    "Usage: trivelox\n"
    "       trivelox --help | --version\n"
    "\n"
    "Measures how fast this computer's floating-point unit does the arithmetic of a small 3-D\n"
    "rendering front end: 2000 frames of a fixed scene of 2000 triangles, timed with a clock of\n"
    "100 ticks per second. It prints on standard error a title, a progress bar and the number of\n"
    "triangles per second; it reads and writes no file.\n"
    "\n"
    "Options:\n"
    "  --help     show this text\n"
    "  --version  show the version and the commit it was built from\n"
    "\n"
    "Exit status: %d when the run completes (whatever became of its prints) or the help or the\n"
    "version was written, %d on any other argument, %d when the help or the version could not\n"
    "be written to standard output.\n";

// What the command line asks: -1 to run the benchmark, else the exit status after answering it.
inline int answer_benchmark_command_line(int argc, char** argv) {
  constexpr const char* program = "trivelox";
  if (argc <= 1) {
    return -1;
  }
  const std::string_view arg = argv[1];
  std::string text;
  const char* what = "the help text";
  if (argc == 2 && (arg == "--help" || arg == "-h")) {
    char help[1024];
    std::snprintf(help, sizeof help, benchmark_usage, status_success, status_usage,
                  status_output_lost);
    text = help;
  } else if (argc == 2 && arg == "--version") {
    text = version_line(program) + "\n";
    what = "the version";
  } else {
    const std::string_view refused =
        argc > 2 && (arg == "--help" || arg == "-h" || arg == "--version")
            ? std::string_view(argv[2])
            : arg;
    std::fprintf(stderr, "%s: unknown argument '%s'\nTry 'trivelox --help'.\n", program,
                 printable(refused).c_str());
    return status_usage;
  }
  prepare_tool_output();
  const bool closed = hold_closed_standard_streams();
  const int cause = closed ? EBADF : write_standard_output(text.data(), text.size(), true);
  if (cause != 0) {
    std::fprintf(stderr, "%s: could not write %s to standard output: %s\n", program, what,
                 std::strerror(cause));
    return status_output_lost;
  }
  return status_success;
}

}  // namespace trivelox::platform
