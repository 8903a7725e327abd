// trivelox-bench: the benchmark's kernels and loop under Google Benchmark, for precise figures.
//
// Its exit status says whether the figures were delivered. Left to itself the library exits 0
// when the filter matches nothing, when the writes to standard output or to the results file fail
// and when a format it does not know is asked for (it prints its help), and aborts on a
// repetition count below 1; all of those are caught: the flag values it mishandles by the table
// of refusals (library_flags.cpp), the rest here and in bench_output.cpp.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "bench/bench_output.h"
#include "bench/benchmarks.h"
#include "bench/library_flags.h"
#include "build_info.h"
#include "platform/exit_status.h"
#include "platform/fpu.h"
#include "platform/host_info.h"
#include "platform/port.h"
#include "platform/printable.h"
#include "platform/version.h"

namespace {

using trivelox::bench::bench_program;

constexpr const char* description =
    "Runs the Trivelox benchmark's own kernels and frame loop under Google Benchmark, for\n"
    "precise figures: repetitions, statistics, JSON output. Items per second are triangles\n"
    "per second. Before any benchmark runs, the plain port is checked to compute the very same\n"
    "bits as the benchmark.\n";

constexpr const char* exit_statuses =
    "Exit status:\n"
    "  %d  every benchmark that matched ran, and all output was written\n"
    "  %d  the plain port does not compute what the benchmark computes (nothing is run)\n"
    "  %d  an unknown argument, a flag value the library does not take or would misread, abort\n"
    "     or run for hours on (a repetition count below 1, a minimum time that is not above 0\n"
    "     and finite, more than 3 or empty performance counter names), a context key of this\n"
    "     program's own (trivelox_...), or a filter that matches no benchmark\n"
    "  %d  standard output or the --benchmark_out file could not be written\n"
    "  %d  the library could not read this machine's description (processors, caches);\n"
    "     nothing is run\n"
    "  %d  the library could not start a thread, or find memory, during the run (a limit on\n"
    "     processes or on address space): the rows written before it stand, the output ends\n"
    "     there\n";

constexpr const char* debug_warning_note =
    "The library's line \"***WARNING*** Library was built as DEBUG. Timings may be affected.\"\n"
    "concerns the Google Benchmark library itself: Debian builds it with its assertions on.\n"
    "Its code runs only where it starts and stops the clock around a batch of iterations; the\n"
    "timed loops are this program's code, built as --version says.\n";

// The library reads the machine's description (processors, caches, load) once, and ends the
// process with status 1 when it cannot (too few file descriptors left, say). It is read here
// first, so that this failure has a status of its own, not the one of a plain port that differs.
bool reading_machine_description = false;

void report_unread_machine_description() {
  if (reading_machine_description) {
    std::fprintf(stderr,
                 "%s: the library could not read this machine's description (its message is "
                 "above); nothing was run\n",
                 bench_program);
    std::_Exit(trivelox::status_machine_unread);
  }
}

void read_machine_description() {
  reading_machine_description = true;
  std::atexit(report_unread_machine_description);
  (void)benchmark::CPUInfo::Get();
  reading_machine_description = false;
}

// Whether standard output was closed at start-up (all written there is lost), for main's checks
// of what was delivered and for end_on_refusal's.
bool standard_output_closed = false;

// The library starts each row's threads itself, in the middle of the run, and lets the refusal of
// a thread (std::system_error) or of memory (std::bad_alloc) escape, which ends the process. Such
// an end delivers what was written so far, says why, and has a status of its own; any other end
// stays the usual one.
std::terminate_handler usual_end = nullptr;

[[noreturn]] void end_on_refusal() {
  std::string cause;
  try {
    if (const std::exception_ptr escaped = std::current_exception()) {
      std::rethrow_exception(escaped);
    }
  } catch (const std::system_error& e) {
    cause = e.what();
  } catch (const std::bad_alloc& e) {
    cause = e.what();
  } catch (...) {
  }
  if (cause.empty()) {
    usual_end();
    std::abort();
  }
  trivelox::bench::standard_output_delivered(standard_output_closed, "the results");
  std::fprintf(stderr,
               "%s: the run is cut short: the library could not start a thread or find memory "
               "(%s); the rows before this one stand\n",
               bench_program, trivelox::platform::printable(cause).c_str());
  std::_Exit(trivelox::status_run_cut_short);
}

// The library treats --help and --help=... alike.
bool asks_for_help(std::string_view arg) {
  return arg == "--help" || arg.starts_with("--help=") || arg == "-h";
}

void print_help() {
  std::printf("Usage: %s [--help] [--version] [LIBRARY FLAG]...\n\n%s\n", bench_program,
              description);
  std::printf("Benchmarks (--benchmark_filter=REGEX selects them by name):\n");
  for (const trivelox::bench::Case& b : trivelox::bench::benchmarks()) {
    std::printf("  %s%s\n      %s\n", b.name, b.threaded ? "/real_time/threads:N" : "", b.what);
  }
  std::printf("  N is 1, 2, 4, ... up to the logical CPUs this process may use:");
  for (int n : trivelox::bench::thread_counts()) {
    std::printf(" %d", n);
  }
  std::printf(" here.\n\n");
  std::printf(exit_statuses, trivelox::status_success, trivelox::status_mismatch,
              trivelox::status_usage, trivelox::status_output_lost, trivelox::status_machine_unread,
              trivelox::status_run_cut_short);
  std::printf("\n%s\n", debug_warning_note);
  std::printf(
      "The library's flags (Google Benchmark). Each can also be set by an environment variable,\n"
      "its name in capitals (BENCHMARK_FILTER=BM_frame); the command line wins.\n");
  benchmark::PrintDefaultHelp();
}

void print_version() {
  std::printf("%s\n", trivelox::version_line(bench_program).c_str());
  std::printf("built with %s, %s: %s\n", trivelox::platform::compiler_description().c_str(),
              TRIVELOX_BUILD_TYPE, TRIVELOX_BUILD_FLAGS);
}

// The library calls its help printer for --help, and also for a format, colour or time unit it
// does not know, and then exits 0. Here --help never reaches it, so it is always a usage error.
void refuse_library_flags() {
  std::fprintf(stderr,
               "%s: a value of --benchmark_format, --benchmark_out_format, --benchmark_color or "
               "--benchmark_time_unit (or of its BENCHMARK_... environment variable) is not one "
               "the library takes; '%s --help' lists them\n",
               bench_program, bench_program);
  std::exit(trivelox::status_usage);
}

}  // namespace

int main(int argc, char** argv) {
  trivelox::platform::prepare_tool_output();
  standard_output_closed = trivelox::platform::hold_closed_standard_streams();
  trivelox::bench::route_standard_output();
  const std::span<char* const> args(argv + (argc > 0 ? 1 : 0), argc > 1 ? argc - 1 : 0);
  for (const char* arg : args) {
    if (asks_for_help(arg)) {
      std::cout << trivelox::platform::gather_printed(print_help);
      return trivelox::bench::standard_output_delivered(standard_output_closed, "the help")
                 ? trivelox::status_success
                 : trivelox::status_output_lost;
    }
    if (std::string_view(arg) == "--version") {
      std::cout << trivelox::platform::gather_printed(print_version);
      return trivelox::bench::standard_output_delivered(standard_output_closed, "the version")
                 ? trivelox::status_success
                 : trivelox::status_output_lost;
    }
  }
  if (!trivelox::bench::library_flags_acceptable(args)) {
    return trivelox::status_usage;
  }
  read_machine_description();
  const std::string results_path =
      trivelox::bench::library_flag(args, "benchmark_out").value_or("");
  const std::string results_format =
      trivelox::bench::library_flag(args, "benchmark_out_format").value_or("json");

  trivelox::platform::reset_fpu();
  if (!trivelox::bench::plain_port_agrees()) {
    return trivelox::status_mismatch;
  }
  trivelox::bench::make_context_printable(argc, argv);
  benchmark::Initialize(&argc, argv, refuse_library_flags);
  // What the library left of the command line is none of its flags (it would echo them as they
  // are, control bytes and all).
  if (argc > 1) {
    for (int i = 1; i < argc; ++i) {
      std::fprintf(stderr, "%s: unrecognized argument '%s'\n", bench_program,
                   trivelox::platform::printable(argv[i]).c_str());
    }
    return trivelox::status_usage;
  }
  trivelox::bench::add_build_context();
  usual_end = std::set_terminate(end_on_refusal);
  const int left_out = trivelox::bench::register_benchmarks();

  bool results_lost = false;
  std::unique_ptr<benchmark::BenchmarkReporter> results;
  if (!results_path.empty()) {
    if (!trivelox::bench::results_file_writable(results_path)) {
      return trivelox::status_output_lost;
    }
    results = trivelox::bench::file_reporter(results_format, results_lost);
  }
  const std::size_t matched = benchmark::RunSpecifiedBenchmarks(nullptr, results.get());
  benchmark::Shutdown();

  int status = trivelox::status_success;
  if (matched == 0) {
    std::fprintf(
        stderr, "%s: no benchmark matches the filter '%s'%s; --benchmark_list_tests lists them\n",
        bench_program, trivelox::platform::printable(benchmark::GetBenchmarkFilter()).c_str(),
        left_out > 0 ? " that can run here" : "");
    status = trivelox::status_usage;
  }
  if (!trivelox::bench::standard_output_delivered(standard_output_closed, "the results")) {
    status = trivelox::status_output_lost;
  }
  if (results_lost) {
    std::fprintf(stderr, "%s: the results could not be written to '%s'\n", bench_program,
                 trivelox::platform::printable(results_path).c_str());
    status = trivelox::status_output_lost;
  }
  return status;
}
