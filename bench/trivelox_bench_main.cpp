// trivelox-bench: the benchmark's kernels and loop under Google Benchmark, for precise figures.
//
// Its exit status says whether the figures were delivered. Left to itself the library exits 0
// when the filter matches nothing, when the writes to standard output or to the results file fail
// and when a format it does not know is asked for (it prints its help), and aborts on a
// repetition count below 1; all of those are caught here.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <streambuf>
#include <string>
#include <string_view>

#include "bench/benchmarks.h"
#include "build_info.h"
#include "platform/exit_status.h"
#include "platform/fpu.h"
#include "platform/host_info.h"
#include "platform/machine.h"
#include "platform/port.h"
#include "platform/printable.h"
#include "platform/version.h"

namespace {

constexpr const char* program = "trivelox-bench";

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
    "     nothing is run\n";

constexpr const char* debug_warning_note =
    "The library's line \"***WARNING*** Library was built as DEBUG. Timings may be affected.\"\n"
    "concerns the Google Benchmark library itself: Debian builds it with its assertions on.\n"
    "Its code runs only where it starts and stops the clock around a batch of iterations; the\n"
    "timed loops are this program's code, built as --version says.\n";

// Standard output as the library writes it (std::cout: its console output, its list), handed on
// a line at a time through the port's writer: it waits on a non-blocking standard output, and
// keeps the cause of a failure. After a failure nothing more is written.
class StandardOutputBuffer final : public std::streambuf {
 public:
  int cause() const { return cause_; }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
      return sync() == 0 ? traits_type::not_eof(c) : traits_type::eof();
    }
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* bytes, std::streamsize size) override {
    gathered_.append(bytes, std::size_t(size));
    const bool whole_line = size > 0 && bytes[size - 1] == '\n';
    return (whole_line ? sync() : 0) == 0 ? size : 0;
  }
  int sync() override {
    if (cause_ == 0 && !gathered_.empty()) {
      cause_ = trivelox::platform::write_standard_output(gathered_.data(), gathered_.size(), true);
    }
    gathered_.clear();
    return cause_ == 0 ? 0 : -1;
  }

 private:
  std::string gathered_;
  int cause_ = 0;
};

// Never destroyed: the C++ runtime flushes std::cout after every static object is gone.
StandardOutputBuffer& console_output = *new StandardOutputBuffer;

// Flushes standard output and tells whether everything written to it arrived; says so, and why,
// when not.
bool standard_output_delivered(bool closed, const char* what) {
  std::cout.flush();
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0 && !std::ferror(stdout);
  const int stdio_cause = errno != 0 ? errno : EIO;
  const int cause = closed                        ? EBADF
                    : console_output.cause() != 0 ? console_output.cause()
                    : !std::cout.good()           ? EIO
                    : !flushed                    ? stdio_cause
                                                  : 0;
  if (cause == 0) {
    return true;
  }
  std::fprintf(stderr, "%s: %s could not be written to standard output: %s\n", program, what,
               std::strerror(cause));
  return false;
}

// The value of the library flag --NAME in one argument, if the argument sets it.
std::optional<std::string_view> flag_value(std::string_view arg, std::string_view name) {
  if (arg.size() < name.size() + 3 || !arg.starts_with("--") ||
      arg.substr(2, name.size()) != name || arg[2 + name.size()] != '=') {
    return std::nullopt;
  }
  return arg.substr(3 + name.size());
}

std::string environment_name(std::string_view flag) {
  std::string name(flag);
  for (char& c : name) {
    c = char(std::toupper(static_cast<unsigned char>(c)));
  }
  return name;
}

// The value the library takes for --NAME: the last --NAME=VALUE on the command line, else the
// environment variable of the same name in capitals, else none.
std::optional<std::string> library_flag(std::span<char* const> args, std::string_view name) {
  std::optional<std::string> value;
  for (const char* arg : args) {
    if (const auto v = flag_value(arg, name)) {
      value = std::string(*v);
    }
  }
  if (!value) {
    if (const char* v = std::getenv(environment_name(name).c_str())) {
      value = v;
    }
  }
  return value;
}

// A repetition count the library can run: a whole number from 1 up (a 32-bit integer, as the
// library reads it). Below 1 it aborts or runs nothing.
bool runnable_repetitions(const std::string& text) {
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  return end != text.c_str() && *end == '\0' && errno == 0 && value >= 1 && value <= INT32_MAX;
}

// A number of seconds as the library reads it (strtod), whole: nothing before or after it.
std::optional<double> seconds(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])) || *end != '\0') {
    return std::nullopt;
  }
  return value;
}

// A minimum time the library can run to: above 0 (0, a negative time or none runs one
// iteration) and finite (NaN and infinity run to its iteration cap, for hours).
bool runnable_min_time(const std::string& text) {
  const std::optional<double> value = seconds(text);
  return value && std::isfinite(*value) && *value > 0;
}

// A warm-up time: 0 (none) or more, finite.
bool runnable_warmup_time(const std::string& text) {
  const std::optional<double> value = seconds(text);
  return value && std::isfinite(*value) && *value >= 0;
}

// The library splits the value at each comma and aborts on more than 3 names; an empty name is
// none it can count.
bool countable_perf_counters(const std::string& text) {
  if (text.empty()) {
    return true;  // no counters
  }
  int names = 0;
  for (std::size_t start = 0; start <= text.size(); ++names) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    if (comma == start) {
      return false;
    }
    start = comma + 1;
  }
  return names <= 3;
}

constexpr std::string_view own_context_prefix = "trivelox_";

// The user's context keys (KEY=VALUE,...) leave this program's own alone: those say what
// produced the figures, and the library would let the user's value replace ours.
bool leaves_own_context(const std::string& text) {
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    if (std::string_view(text).substr(start, comma - start).starts_with(own_context_prefix)) {
      return false;
    }
    start = comma + 1;
  }
  return true;
}

// A library flag whose value is checked before the library reads it, and the rule it must meet.
struct CheckedFlag {
  const char* name;
  bool (*acceptable)(const std::string&);
  const char* rule;
};

constexpr CheckedFlag checked_flags[] = {
    {"benchmark_repetitions", runnable_repetitions,
     "the number of repetitions must be a whole number, 1 or more"},
    {"benchmark_min_time", runnable_min_time,
     "the minimum time must be a number of seconds above 0, and finite"},
    {"benchmark_min_warmup_time", runnable_warmup_time,
     "the warm-up time must be a number of seconds, 0 or more, and finite"},
    {"benchmark_perf_counters", countable_perf_counters,
     "at most 3 performance counter names, separated by commas, none of them empty"},
    {"benchmark_context", leaves_own_context,
     "the context keys that begin with 'trivelox_' are this program's own (what produced the "
     "figures), and cannot be set"},
};

// Refuses, with a message, a value on the command line or in the environment that the library
// would abort on, run for hours on, misread, or let overwrite this program's context. Every
// value on the command line is checked; the environment's only where the command line sets none,
// as the library reads it.
bool library_flags_acceptable(std::span<char* const> args) {
  for (const CheckedFlag& flag : checked_flags) {
    bool given = false;
    for (const char* arg : args) {
      if (const auto v = flag_value(arg, flag.name)) {
        given = true;
        if (!flag.acceptable(std::string(*v))) {
          std::fprintf(stderr, "%s: %s: %s\n", program, trivelox::platform::printable(arg).c_str(),
                       flag.rule);
          return false;
        }
      }
    }
    const std::string variable = environment_name(flag.name);
    const char* from_environment = std::getenv(variable.c_str());
    if (!given && from_environment != nullptr && !flag.acceptable(from_environment)) {
      std::fprintf(stderr, "%s: %s=%s in the environment: %s\n", program, variable.c_str(),
                   trivelox::platform::printable(from_environment).c_str(), flag.rule);
      return false;
    }
  }
  return true;
}

// The library reads the machine's description (processors, caches, load) once, and ends the
// process with status 1 when it cannot (too few file descriptors left, say). It is read here
// first, so that this failure has a status of its own, not the one of a plain port that differs.
bool reading_machine_description = false;

void report_unread_machine_description() {
  if (reading_machine_description) {
    std::fprintf(stderr,
                 "%s: the library could not read this machine's description (its message is "
                 "above); nothing was run\n",
                 program);
    std::_Exit(trivelox::status_machine_unread);
  }
}

void read_machine_description() {
  reading_machine_description = true;
  std::atexit(report_unread_machine_description);
  (void)benchmark::CPUInfo::Get();
  reading_machine_description = false;
}

// The library treats --help and --help=... alike.
bool asks_for_help(std::string_view arg) {
  return arg == "--help" || arg.starts_with("--help=") || arg == "-h";
}

void print_help() {
  std::printf("Usage: %s [--help] [--version] [LIBRARY FLAG]...\n\n%s\n", program, description);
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
              trivelox::status_usage, trivelox::status_output_lost,
              trivelox::status_machine_unread);
  std::printf("\n%s\n", debug_warning_note);
  std::printf(
      "The library's flags (Google Benchmark). Each can also be set by an environment variable,\n"
      "its name in capitals (BENCHMARK_FILTER=BM_frame); the command line wins.\n");
  benchmark::PrintDefaultHelp();
}

void print_version() {
  std::printf("%s\n", trivelox::version_line(program).c_str());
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
               program, program);
  std::exit(trivelox::status_usage);
}

// What a published figure needs to say what produced it, in the results' context.
void add_build_context() {
  namespace platform = trivelox::platform;
  benchmark::AddCustomContext("trivelox_version", TRIVELOX_VERSION);
  if (*TRIVELOX_GIT_COMMIT != '\0') {
    benchmark::AddCustomContext("trivelox_commit", TRIVELOX_GIT_COMMIT);
  }
  benchmark::AddCustomContext("trivelox_compiler", platform::compiler_description());
  benchmark::AddCustomContext("trivelox_build_type", TRIVELOX_BUILD_TYPE);
  benchmark::AddCustomContext("trivelox_build_flags", TRIVELOX_BUILD_FLAGS);
  benchmark::AddCustomContext("trivelox_architecture", platform::architecture_description());
  benchmark::AddCustomContext("trivelox_fpu", platform::fpu_description());
  // The library writes these into its JSON as they are: text from outside is made safe first.
  benchmark::AddCustomContext("trivelox_c_library",
                              platform::printable(platform::c_library_description()));
  const platform::MachineIdentity machine = platform::machine_identity();
  benchmark::AddCustomContext("trivelox_cpu_model", platform::printable(machine.cpu_model));
  benchmark::AddCustomContext("trivelox_logical_cpus", machine.logical_cpus > 0
                                                           ? std::to_string(machine.logical_cpus)
                                                           : platform::unknown_value);
  benchmark::AddCustomContext("trivelox_os", platform::printable(machine.os));
  benchmark::AddCustomContext("trivelox_kernel", platform::printable(machine.kernel));
}

// A results-file reporter that remembers whether all it wrote reached the file. The library opens
// and closes the file itself; it is still open when the run is finalised.
template <class Reporter>
class DeliveryChecked final : public Reporter {
 public:
  template <class... Args>
  explicit DeliveryChecked(bool& lost, Args... args) : Reporter(args...), lost_(lost) {}

  void Finalize() override {
    Reporter::Finalize();
    std::ostream& out = this->GetOutputStream();
    out.flush();
    lost_ = !out;
  }

 private:
  bool& lost_;
};

// The reporter the library would make for --benchmark_out_format (it has refused other values).
std::unique_ptr<benchmark::BenchmarkReporter> file_reporter(const std::string& format, bool& lost) {
  if (format == "console") {
    return std::make_unique<DeliveryChecked<benchmark::ConsoleReporter>>(
        lost, benchmark::ConsoleReporter::OO_None);
  }
  if (format == "csv") {
    BENCHMARK_DISABLE_DEPRECATED_WARNING
    return std::make_unique<DeliveryChecked<benchmark::CSVReporter>>(lost);
    BENCHMARK_RESTORE_DEPRECATED_WARNING
  }
  return std::make_unique<DeliveryChecked<benchmark::JSONReporter>>(lost);
}

// Whether the results file can be opened for writing, as the library is about to; says why not.
// Opening to append leaves an existing file as it is until the library opens it.
bool results_file_writable(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "a");
  if (file == nullptr) {
    std::fprintf(stderr, "%s: cannot write the results file '%s': %s\n", program,
                 trivelox::platform::printable(path).c_str(), std::strerror(errno));
    return false;
  }
  std::fclose(file);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  trivelox::platform::prepare_tool_output();
  const bool output_closed = trivelox::platform::hold_closed_standard_streams();
  std::cout.rdbuf(&console_output);
  const std::span<char* const> args(argv + (argc > 0 ? 1 : 0), argc > 1 ? argc - 1 : 0);
  for (const char* arg : args) {
    if (asks_for_help(arg)) {
      std::cout << trivelox::platform::gather_printed(print_help);
      return standard_output_delivered(output_closed, "the help") ? trivelox::status_success
                                                                  : trivelox::status_output_lost;
    }
    if (std::string_view(arg) == "--version") {
      std::cout << trivelox::platform::gather_printed(print_version);
      return standard_output_delivered(output_closed, "the version") ? trivelox::status_success
                                                                     : trivelox::status_output_lost;
    }
  }
  if (!library_flags_acceptable(args)) {
    return trivelox::status_usage;
  }
  read_machine_description();
  const std::string results_path = library_flag(args, "benchmark_out").value_or("");
  const std::string results_format = library_flag(args, "benchmark_out_format").value_or("json");

  trivelox::platform::reset_fpu();
  if (!trivelox::bench::plain_port_agrees()) {
    return trivelox::status_mismatch;
  }
  benchmark::Initialize(&argc, argv, refuse_library_flags);
  // What the library left of the command line is none of its flags (it would echo them as they
  // are, control bytes and all).
  if (argc > 1) {
    for (int i = 1; i < argc; ++i) {
      std::fprintf(stderr, "%s: unrecognized argument '%s'\n", program,
                   trivelox::platform::printable(argv[i]).c_str());
    }
    return trivelox::status_usage;
  }
  add_build_context();
  trivelox::bench::register_benchmarks();

  bool results_lost = false;
  std::unique_ptr<benchmark::BenchmarkReporter> results;
  if (!results_path.empty()) {
    if (!results_file_writable(results_path)) {
      return trivelox::status_output_lost;
    }
    results = file_reporter(results_format, results_lost);
  }
  const std::size_t matched = benchmark::RunSpecifiedBenchmarks(nullptr, results.get());
  benchmark::Shutdown();

  int status = trivelox::status_success;
  if (matched == 0) {
    std::fprintf(stderr,
                 "%s: no benchmark matches the filter '%s'; --benchmark_list_tests lists them\n",
                 program, trivelox::platform::printable(benchmark::GetBenchmarkFilter()).c_str());
    status = trivelox::status_usage;
  }
  if (!standard_output_delivered(output_closed, "the results")) {
    status = trivelox::status_output_lost;
  }
  if (results_lost) {
    std::fprintf(stderr, "%s: the results could not be written to '%s'\n", program,
                 trivelox::platform::printable(results_path).c_str());
    status = trivelox::status_output_lost;
  }
  return status;
}
