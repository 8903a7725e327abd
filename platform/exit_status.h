// The exit statuses of the project's programs, named once: the programs return them, their help
// texts print them, and the tests expect them by these names. Each program's --help and manual
// page say which ones it uses. The manual pages and the README use the name after each number.
// Each status keeps a line of its own in this form: cmake/exit_statuses.cmake reads them for the
// DOS start-up, the DOS notes and the test of the numbers.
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
// machine unread: the bench's library could not read the machine's description (its processors
// and caches); nothing was run.
inline constexpr int status_machine_unread = 5;

// The DOS programs' start-up, before any work (each with a one-line message on standard error):
// no 386 or better processor;
inline constexpr int status_no_386 = 6;
// no floating-point unit;
inline constexpr int status_no_fpu = 7;
// the processor in virtual-8086 mode, under a DPMI host or a memory manager without VCPI (one
// with VCPI the start-up works with);
inline constexpr int status_held = 8;
// not enough conventional memory;
inline constexpr int status_no_memory = 9;
// a processor exception stopped the program.
inline constexpr int status_exception = 10;

// run cut short: the bench's library could not start a thread, or find memory, in the middle of
// the run; the rows reported before it stand.
inline constexpr int status_run_cut_short = 11;

}  // namespace trivelox
