// The exit statuses of the project's programs, named once: the programs return them, their help
// texts print them, and the tests expect them by these names. Each program's --help and manual
// page say which ones it uses. The manual pages and the README use the name after each number.
#pragma once

namespace trivelox {

// success: the work was done and all its output delivered (the benchmark always ends so).
inline constexpr int status_success = 0;
// mismatch: the work was done and found a difference (a frame's digest, or the bench's plain port
// against the benchmark).
inline constexpr int status_mismatch = 1;
// usage error: a command line the program does not accept.
inline constexpr int status_usage = 2;
// output lost: the output did not reach standard output (or the bench's results file).
inline constexpr int status_output_lost = 3;
// terminal refused: binary output refused on a terminal.
inline constexpr int status_terminal = 4;

}  // namespace trivelox
