// The tools run as a user runs them, with their output in good and hostile surroundings: the exit
// status says whether the work was done and its output delivered, and the message says why not.
// Test label: port
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "build_info.h"
#include "child_process.h"
#include "frame_range_cases.h"
#include "platform/exit_status.h"
#include "tools/number_option.h"

namespace {

using trivelox::status_output_lost;
using trivelox::status_success;
using trivelox::status_terminal;
using trivelox::status_usage;
using trivelox::testing::ChildRun;
using trivelox::testing::Outcome;
using trivelox::testing::run_program;
using trivelox::testing::Sink;

struct Tool {
  const char* name;  // as it begins its own messages: "NAME: ..."
  const char* path;
  // Whether a successful run leaves standard error empty; the bench's library writes its context
  // there.
  bool quiet;
};

constexpr Tool trace{"trivelox-trace", TRIVELOX_TRACE_PATH, true};
constexpr Tool verify{"trivelox-verify", TRIVELOX_VERIFY_PATH, true};

constexpr long bytes_per_frame = 2000 * 96;

// A tool that writes to a pipe without reader: ended by the host's signal, as a shell reports it;
// where the host has no such signal, the write fails and the tool says which output it lost.
int broken_pipe_status() {
  const int signal = trivelox::testing::broken_pipe_signal();
  return signal != 0 ? 128 + signal : trivelox::status_output_lost;
}
std::string broken_pipe_message(const char* what) {
  return trivelox::testing::broken_pipe_signal() != 0 ? "" : std::string("could not write ") + what;
}

struct Variable {
  std::string name;
  std::string value;
};

// One run of a tool and what it must give, said by a builder: row(name, tool, arguments), then
// where its streams go (both are captured unless said), how it ends (status_success unless said)
// and what it must leave.
struct Row {
  std::string name;  // the test's name: letters, digits and underscores
  Tool tool;
  std::vector<std::string> args;
  Sink out_sink = Sink::captured;
  Sink err_sink = Sink::captured;
  int status = trivelox::status_success;  // exit status, or 128 + the signal that ended it
  // In standard output for status_success, else in standard error, as text ("": none). What the
  // tools say on standard error goes out in text mode; their output fragments are single lines,
  // or the trace's, which is bytes on every host.
  std::string fragment = {};
  long out_bytes = -1;  // exact size of the captured standard output (-1: not checked)
  std::vector<Variable> environment = {};  // set for the run; the tool inherits them
  // A results file the run must leave whole: the JSON results of BM_set_view and nothing else
  // ("": none). It is removed before the run and after the check.
  std::string results = {};
  int free_descriptors = 0;  // how many more file descriptors the tool may open (0: no limit)

  Row out(Sink sink) && {
    out_sink = sink;
    return std::move(*this);
  }
  Row err(Sink sink) && {
    err_sink = sink;
    return std::move(*this);
  }
  // Succeeds, saying `text` on standard output.
  Row says(std::string text) && {
    fragment = std::move(text);
    return std::move(*this);
  }
  // Ends with `exit_status`, saying `text` on standard error.
  Row ends(int exit_status, std::string text = "") && {
    status = exit_status;
    fragment = std::move(text);
    return std::move(*this);
  }
  Row bytes(long size) && {
    out_bytes = size;
    return std::move(*this);
  }
  Row with(std::vector<Variable> variables) && {
    environment = std::move(variables);
    return std::move(*this);
  }
  // May open `free` more file descriptors than it starts with.
  Row descriptors(int free) && {
    free_descriptors = free;
    return std::move(*this);
  }
  Row leaves_whole(std::string path) && {
    results = std::move(path);
    return std::move(*this);
  }
};

Row row(std::string name, Tool tool, std::vector<std::string> args) {
  Row result{.name = std::move(name), .tool = tool, .args = std::move(args)};
  return result;
}

void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name;
}

#if defined(TRIVELOX_BENCH_PATH)
constexpr Tool bench{"trivelox-bench", TRIVELOX_BENCH_PATH, false};

// A run of one quick benchmark, with extra arguments.
std::vector<std::string> quick_run(std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"--benchmark_filter=BM_set_view$", "--benchmark_min_time=0.001"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// A path in the temporary folder that no other test process uses: the builds of other
// checkouts run these tests at the same time, in the same folder.
std::string temporary_path(const std::string& name) {
  static const std::string tag = std::to_string(std::random_device{}());
  return ::testing::TempDir() + "trivelox_" + tag + "_" + name;
}
#endif

// How the help texts name a status. Appended rather than concatenated: GCC 12 warns falsely
// (-Wrestrict) on the inlined concatenation for 32-bit x86.
std::string exit_status_line(int status) {
  std::string line = "Exit status: ";
  line += std::to_string(status);
  return line;
}

std::vector<Row> rows() {
  // The verifier's output, whatever its timing: one round of it is enough.
  const std::vector<std::string> few_rounds = {"--rounds", "1", "--seconds", "0"};
  std::vector<Row> table = {
      // Help and version, delivered or lost, the same way in each tool.
      row("trace_help", trace, {"--help"}).says(exit_status_line(status_success)),
      row("trace_help_to_terminal", trace, {"--help"}).out(Sink::terminal).says("--frames"),
      row("trace_help_full", trace, {"--help"})
          .out(Sink::full_device)
          .ends(status_output_lost,
                "could not write the help text to standard output: No space left on device"),
      row("trace_help_closed", trace, {"-h"})
          .out(Sink::closed)
          .ends(status_output_lost, "could not write the help text"),
      row("trace_version", trace, {"--version"}).says("trivelox-trace " TRIVELOX_VERSION),
      row("trace_version_full", trace, {"--version"})
          .out(Sink::full_device)
          .ends(status_output_lost, "could not write the version"),
      row("verify_help", verify, {"--help"})
          .says(std::to_string(status_output_lost) + " when the report could not be written"),
      row("verify_help_short", verify, {"-h"})
          .says(std::to_string(status_output_lost) + " when the report could not be written"),
      row("verify_help_full", verify, {"--help"})
          .out(Sink::full_device)
          .ends(status_output_lost, "could not write the help text"),
      row("verify_version", verify, {"--version"}).says("trivelox-verify " TRIVELOX_VERSION),
      row("verify_version_closed", verify, {"--version"})
          .out(Sink::closed)
          .ends(status_output_lost, "could not write the version"),
      row("verify_unknown_argument", verify, {"--frames"})
          .ends(status_usage, "unknown argument '--frames'"),
      row("verify_unknown_argument_shown_escaped", verify, {"\x1B]0;x\x07"})
          .ends(status_usage, "unknown argument '\\x1B]0;x\\x07'"),
      row("trace_unknown_argument_shown_escaped", trace, {"--frames", "0:1\r\n"})
          .ends(status_usage, "invalid frame range '0:1\\x0D\\x0A'"),
      row("verify_against_without_file", verify, {"--json", "--against"})
          .ends(status_usage, "missing file after '--against'"),
      row("verify_against_missing_file", verify, {"--against=no-such-dir/good.trace"})
          .ends(status_usage, "trivelox-verify: cannot open 'no-such-dir/good.trace': "),
      row("verify_rounds_zero", verify, {"--rounds", "0"})
          .ends(status_usage, "--rounds takes a whole number from 1 to 1000, not '0'"),
      row("verify_rounds_not_whole", verify, {"--rounds=2.5"})
          .ends(status_usage, "--rounds takes a whole number from 1 to 1000, not '2.5'"),
      row("verify_rounds_without_number", verify, {"--json", "--rounds"})
          .ends(status_usage, "missing number after '--rounds'"),
      row("verify_seconds_negative", verify, {"--seconds", "-1"})
          .ends(status_usage, "--seconds takes a number from 0 to 600, not '-1'"),
      row("verify_seconds_past_limit", verify, {"--seconds=600.5"})
          .ends(status_usage, "--seconds takes a number from 0 to 600, not '600.5'"),
      row("verify_seconds_without_digits", verify, {"--seconds=."})
          .ends(status_usage, "--seconds takes a number from 0 to 600, not '.'"),

      // The verifier's report, lost; the verdict still reaches standard error.
      row("verify_report_full", verify, few_rounds)
          .out(Sink::full_device)
          .ends(status_output_lost,
                "could not write the report to standard output: No space left on device\n"
                "trivelox-verify: verdict: PASS"),
      row("verify_json_report_full", verify, {"--json", "--rounds", "1", "--seconds", "0"})
          .out(Sink::full_device)
          .ends(status_output_lost,
                "could not write the report to standard output: No space left on device\n"
                "trivelox-verify: verdict: PASS"),
      row("verify_report_closed", verify, few_rounds)
          .out(Sink::closed)
          .ends(status_output_lost, "could not write the report"),
      row("verify_report_broken_pipe", verify, few_rounds)
          .out(Sink::broken_pipe)
          .ends(broken_pipe_status(), broken_pipe_message("the report")),

      // The trace, lost: it stops and says so.
      row("trace_full", trace, {"--frames", "0:1"})
          .out(Sink::full_device)
          .ends(status_output_lost,
                "could not write the trace to standard output: No space left on device"),
      row("trace_text_full", trace, {"--text"})
          .out(Sink::full_device)
          .ends(status_output_lost, "could not write the trace"),
      row("trace_closed", trace, {"--frames=0:1"})
          .out(Sink::closed)
          .ends(status_output_lost, "could not write the trace"),
      row("trace_broken_pipe", trace, {"--frames", "0:1"})
          .out(Sink::broken_pipe)
          .ends(broken_pipe_status(), broken_pipe_message("the trace")),
      row("trace_without_standard_error", trace, {"--frames", "0:1"})
          .err(Sink::closed)
          .bytes(bytes_per_frame),

      // Past a file-size limit the write fails ("File too large"), not the tool; a trace that
      // stops leaves whole frames in the file (none fitted here).
      row("trace_past_size_limit", trace, {"--frames", "0:2"})
          .out(Sink::past_size_limit)
          .ends(status_output_lost, "could not write the trace to standard output: File too large")
          .bytes(0),
      row("trace_text_past_size_limit", trace, {"--text", "--frames", "0:1"})
          .out(Sink::past_size_limit)
          .ends(status_output_lost, "could not write the trace to standard output: File too large")
          .bytes(0),
      row("trace_help_past_size_limit", trace, {"--help"})
          .out(Sink::past_size_limit)
          .ends(status_output_lost,
                "could not write the help text to standard output: File too large"),
      row("verify_report_past_size_limit", verify, few_rounds)
          .out(Sink::past_size_limit)
          .ends(status_output_lost,
                "could not write the report to standard output: File too large\n"
                "trivelox-verify: verdict: PASS"),

      // A non-blocking standard output whose reader is slow is waited on: everything arrives.
      row("trace_slow_nonblocking_pipe", trace, {"--frames", "0:3"})
          .out(Sink::slow_nonblocking_pipe)
          .bytes(3 * bytes_per_frame),
      row("trace_text_slow_nonblocking_pipe", trace, {"--text", "--frames", "5:6"})
          .out(Sink::slow_nonblocking_pipe)
          .says("\n5 1999 "),
      row("verify_report_slow_nonblocking_pipe", verify, few_rounds)
          .out(Sink::slow_nonblocking_pipe)
          .says("PASS: all 2000 frames match"),

      // Binary to a terminal is refused before any work; text to a terminal is fine.
      row("trace_binary_to_terminal", trace, {})
          .out(Sink::terminal)
          .ends(status_terminal, "not writing the binary trace to a terminal; use --text"),
      row("trace_text_to_terminal", trace, {"--text", "--frames", "1999:2000"})
          .out(Sink::terminal)
          .says("1999 1999 "),

      // The frame range: A to B-1, 0 <= A <= B <= 2000, as "--frames A:B" or "--frames=A:B".
      row("frames_empty_range", trace, {"--frames", "3:3"}).bytes(0),
      row("frames_last", trace, {"--frames", "1999:2000"}).bytes(bytes_per_frame),
      row("frames_joined", trace, {"--frames=0:1"}).bytes(bytes_per_frame),
      row("frames_two", trace, {"--text", "--frames", "7:9"}).says("\n8 1999 "),

      // Accepted whole, so it reaches the terminal check rather than stopping as a usage error.
      row("frames_whole_run", trace, {"--frames", "0:2000"})
          .out(Sink::terminal)
          .ends(status_terminal, "terminal"),
      row("frames_joined_empty", trace, {"--frames="})
          .ends(status_usage, "invalid frame range ''")
          .bytes(0),
      row("frames_missing", trace, {"--frames"})
          .ends(status_usage, "missing frame range after '--frames'")
          .bytes(0),
      row("frames_misspelt", trace, {"--frame", "0:1"})
          .ends(status_usage, "unknown argument '--frame'")
          .bytes(0),
  };
  // Every range the parser refuses, given as "--frames A:B": a usage error, and no trace.
  for (const trivelox::testing::FrameRangeCase& c : trivelox::testing::frame_range_cases) {
    if (!c.range) {
      table.push_back(row(std::string("frames_") + c.name, trace, {"--frames", c.text})
                          .ends(status_usage, std::string("invalid frame range '") + c.text + "'")
                          .bytes(0));
    }
  }
#if defined(TRIVELOX_BENCH_PATH)
  const std::string folder = ::testing::TempDir();
  const std::string results = temporary_path("results.json");
  const std::string last_results = temporary_path("last_results.json");
  const std::string first_results = temporary_path("first_results.json");
  const std::string behind_closed_console = temporary_path("closed_console.json");
  const std::string lost_console = "could not be written to standard output";
  const std::string unwritable = "cannot write the results file";
  const std::string repetitions = "the number of repetitions must be a whole number, 1 or more";
  const std::string unknown_value = "is not one the library takes";
  const std::string min_time = "the minimum time must be a number of seconds above 0, and finite";
  const std::string warmup = "the warm-up time must be a number of seconds, 0 or more, and finite";
  const std::string counters = "at most 3 performance counter names, separated by commas";
  const std::string own_context = "the context keys that begin with 'trivelox_' are this program's";
  const Row bench_rows[] = {
      // The bench's results, help, version and list, delivered or lost.
      row("bench_run", bench, quick_run()).says("BM_set_view "),
      row("bench_without_standard_error", bench, quick_run())
          .err(Sink::closed)
          .says("BM_set_view "),
      row("bench_list", bench, quick_run({"--benchmark_list_tests"})).says("BM_set_view\n"),
      row("bench_help", bench, {"--help"}).says("Exit status:"),
      row("bench_help_short", bench, {"-h"}).says("Exit status:"),
      // As the library takes it: --help with a value is --help.
      row("bench_help_with_a_value", bench, {"--help=benchmarks"}).says("Exit status:"),
      row("bench_version", bench, {"--version"}).says("trivelox-bench " TRIVELOX_VERSION),
      row("bench_results_full", bench, quick_run())
          .out(Sink::full_device)
          .ends(status_output_lost, "the results " + lost_console),
      row("bench_results_closed", bench, quick_run())
          .out(Sink::closed)
          .ends(status_output_lost, "the results " + lost_console),
      row("bench_results_past_size_limit", bench, quick_run())
          .out(Sink::past_size_limit)
          .ends(status_output_lost, "the results " + lost_console + ": File too large"),
      row("bench_results_slow_nonblocking_pipe", bench, quick_run())
          .out(Sink::slow_nonblocking_pipe)
          .says("BM_set_view "),
      row("bench_list_full", bench, quick_run({"--benchmark_list_tests"}))
          .out(Sink::full_device)
          .ends(status_output_lost, lost_console),
      row("bench_help_full", bench, {"--help"})
          .out(Sink::full_device)
          .ends(status_output_lost, "the help " + lost_console),
      row("bench_help_closed", bench, {"--help"})
          .out(Sink::closed)
          .ends(status_output_lost, "the help " + lost_console),
      row("bench_version_full", bench, {"--version"})
          .out(Sink::full_device)
          .ends(status_output_lost, "the version " + lost_console),

      // The results file, written or not, whether it can be opened or not.
      row("bench_results_file", bench, quick_run({"--benchmark_out=" + results}))
          .says("BM_set_view ")
          .leaves_whole(results),
      row("bench_results_file_full", bench, quick_run({"--benchmark_out=/dev/full"}))
          .ends(status_output_lost, "the results could not be written to '/dev/full'"),
      row("bench_results_file_a_folder", bench, quick_run({"--benchmark_out=" + folder}))
          .ends(status_output_lost, unwritable),
      row("bench_results_file_in_no_folder", bench,
          quick_run({"--benchmark_out=" + folder + "no-such-folder/results.json"}))
          .ends(status_output_lost, unwritable),

      // The last --benchmark_out is the one the library writes.
      row("bench_results_file_last_written", bench,
          quick_run({"--benchmark_out=/dev/full", "--benchmark_out=" + last_results}))
          .says("BM_set_view ")
          .leaves_whole(last_results),
      row("bench_results_file_last_full", bench,
          quick_run({"--benchmark_out=" + first_results, "--benchmark_out=/dev/full"}))
          .ends(status_output_lost, "'/dev/full'"),

      // With standard output closed, the results file must not take its descriptor: the
      // console's lines would land in the file.
      row("bench_closed_console_leaves_the_results_file_whole", bench,
          quick_run({"--benchmark_out=" + behind_closed_console}))
          .out(Sink::closed)
          .ends(status_output_lost, "the results could not be written to standard output")
          .leaves_whole(behind_closed_console),

      // What the bench refuses before the library sees it.
      row("bench_repetitions_two", bench, quick_run({"--benchmark_repetitions=2"}))
          .says("BM_set_view_mean "),
      row("bench_repetitions_zero", bench, quick_run({"--benchmark_repetitions=0"}))
          .ends(status_usage, repetitions),
      row("bench_repetitions_negative", bench, quick_run({"--benchmark_repetitions=-1"}))
          .ends(status_usage, repetitions),
      row("bench_repetitions_not_a_number", bench, quick_run({"--benchmark_repetitions=x"}))
          .ends(status_usage, repetitions),
      row("bench_repetitions_trailing_letter", bench, quick_run({"--benchmark_repetitions=3x"}))
          .ends(status_usage, repetitions),
      row("bench_repetitions_empty", bench, quick_run({"--benchmark_repetitions="}))
          .ends(status_usage, repetitions),
      row("bench_repetitions_past_32_bits", bench,
          quick_run({"--benchmark_repetitions=4294967297"}))
          .ends(status_usage, repetitions),

      // Each one given is checked, not only the last.
      row("bench_repetitions_each_checked", bench,
          quick_run({"--benchmark_repetitions=-1", "--benchmark_repetitions=2"}))
          .ends(status_usage, repetitions),
      // Values the library would abort on (more than 3 counters), run for hours on (a minimum
      // time of NaN or infinity runs to its iteration cap) or misread (0 or less, or none, runs
      // one iteration), from the command line or the environment alike.
      row("bench_perf_counters_four", bench, quick_run({"--benchmark_perf_counters=a,b,c,d"}))
          .ends(status_usage, "--benchmark_perf_counters=a,b,c,d: " + counters),
      row("bench_perf_counters_empty_names", bench, quick_run({"--benchmark_perf_counters=,,,,"}))
          .ends(status_usage, counters),
      row("bench_perf_counters_empty_name", bench, quick_run({"--benchmark_perf_counters=a,,b"}))
          .ends(status_usage, counters),
      row("bench_perf_counters_three", bench, quick_run({"--benchmark_perf_counters=a,b,c"}))
          .says("BM_set_view "),
      row("bench_min_time_nan", bench,
          {"--benchmark_filter=BM_set_view$", "--benchmark_min_time=nan"})
          .ends(status_usage, "--benchmark_min_time=nan: " + min_time),
      row("bench_min_time_infinite", bench, quick_run({"--benchmark_min_time=inf"}))
          .ends(status_usage, min_time),
      row("bench_min_time_overflowing", bench, quick_run({"--benchmark_min_time=1e400"}))
          .ends(status_usage, min_time),
      row("bench_min_time_negative", bench, quick_run({"--benchmark_min_time=-1"}))
          .ends(status_usage, min_time),
      row("bench_min_time_zero", bench, quick_run({"--benchmark_min_time=0"}))
          .ends(status_usage, min_time),
      row("bench_min_time_empty", bench, quick_run({"--benchmark_min_time="}))
          .ends(status_usage, min_time),
      // Whole: no blank before or after the number.
      row("bench_min_time_leading_blank", bench, quick_run({"--benchmark_min_time= 0.01"}))
          .ends(status_usage, min_time),
      row("bench_min_time_trailing_blank", bench, quick_run({"--benchmark_min_time=0.01 "}))
          .ends(status_usage, min_time),
      row("bench_min_warmup_time_leading_blank", bench,
          quick_run({"--benchmark_min_warmup_time=\t0"}))
          .ends(status_usage, warmup),
      row("bench_min_warmup_time_infinite", bench, quick_run({"--benchmark_min_warmup_time=inf"}))
          .ends(status_usage, warmup),
      row("bench_min_warmup_time_zero", bench, quick_run({"--benchmark_min_warmup_time=0"}))
          .says("BM_set_view "),

      // This program's own context says what produced the figures: a user's key cannot replace
      // it. Other keys are the user's to add.
      row("bench_context_own_key", bench,
          quick_run({"--benchmark_context=site=lab,trivelox_commit=0123"}))
          .ends(status_usage, "--benchmark_context=site=lab,trivelox_commit=0123: " + own_context),
      row("bench_context_user_key", bench,
          quick_run({"--benchmark_context=site=lab", "--benchmark_format=json"}))
          .says("\"site\": \"lab\""),
      // The library writes the user's keys and values into its JSON as they are: a control byte
      // (C0 or C1) or a byte that is not UTF-8 is written as \xNN, as in the machine's texts,
      // from the command line and the environment alike.
      row("bench_context_control_bytes", bench,
          quick_run({"--benchmark_context=k\x1b=\x01\x1b\xff\xc2\x85", "--benchmark_format=json"}))
          .says(R"("k\\x1B": "\\x01\\x1B\\xFF\\xC2\\x85")"),
      row("bench_context_control_bytes_from_environment", bench,
          quick_run({"--benchmark_format=json"}))
          .says(R"("e": "\\x1B[2J\\xC0\\xAF")")
          .with({{"BENCHMARK_CONTEXT", "e=\x1b[2J\xc0\xaf"}}),
      row("bench_context_control_bytes_in_key_from_environment", bench,
          quick_run({"--benchmark_format=json"}))
          .says(R"("\\x9Bk\\xFE": "v")")
          .with({{"BENCHMARK_CONTEXT", "\x9bk\xfe=v"}}),

      row("bench_filter_matches_nothing", bench, {"--benchmark_filter=no_such_benchmark"})
          .ends(status_usage, "no benchmark matches the filter 'no_such_benchmark'"),
      row("bench_filter_invalid", bench, {"--benchmark_filter=(", "--benchmark_list_tests"})
          .ends(status_usage, "no benchmark matches"),
      row("bench_format_unknown", bench, quick_run({"--benchmark_format=xml"}))
          .ends(status_usage, unknown_value),
      row("bench_out_format_unknown", bench,
          quick_run({"--benchmark_out_format=xml", "--benchmark_out=/dev/null"}))
          .ends(status_usage, unknown_value),
      row("bench_time_unit_unknown", bench, quick_run({"--benchmark_time_unit=days"}))
          .ends(status_usage, unknown_value),
      row("bench_unknown_argument", bench, quick_run({"--no-such-flag"}))
          .ends(status_usage, "--no-such-flag"),

      // The library also takes its flags from BENCHMARK_... environment variables, checked as
      // the command line is; the command line wins.
      row("bench_repetitions_from_environment", bench, quick_run())
          .ends(status_usage, "BENCHMARK_REPETITIONS=-1 in the environment")
          .with({{"BENCHMARK_REPETITIONS", "-1"}}),
      row("bench_repetitions_command_line_over_environment", bench,
          quick_run({"--benchmark_repetitions=1"}))
          .says("BM_set_view ")
          .with({{"BENCHMARK_REPETITIONS", "-1"}}),
      row("bench_min_time_not_a_number_from_environment", bench,
          {"--benchmark_filter=BM_set_view$"})
          .ends(status_usage, "BENCHMARK_MIN_TIME=abc in the environment: " + min_time)
          .with({{"BENCHMARK_MIN_TIME", "abc"}}),
      row("bench_min_time_nan_from_environment", bench, {"--benchmark_filter=BM_set_view$"})
          .ends(status_usage, min_time)
          .with({{"BENCHMARK_MIN_TIME", "nan"}}),
      row("bench_perf_counters_from_environment", bench, quick_run())
          .ends(status_usage, "BENCHMARK_PERF_COUNTERS=,,,, in the environment: " + counters)
          .with({{"BENCHMARK_PERF_COUNTERS", ",,,,"}}),
      row("bench_context_own_key_from_environment", bench, quick_run())
          .ends(status_usage,
                "BENCHMARK_CONTEXT=trivelox_fpu=none in the environment: " + own_context)
          .with({{"BENCHMARK_CONTEXT", "trivelox_fpu=none"}}),

      // With too few file descriptors the library cannot read the machine's description (its
      // processors and caches): a status of its own, nothing run.
      row("bench_machine_description_unread", bench, quick_run())
          .ends(trivelox::status_machine_unread,
                "the library could not read this machine's description")
          .bytes(0)
          .descriptors(1),
      row("bench_results_file_from_environment", bench, quick_run())
          .ends(status_output_lost, "'/dev/full'")
          .with({{"BENCHMARK_OUT", "/dev/full"}}),
  };
  table.insert(table.end(), std::begin(bench_rows), std::end(bench_rows));
#endif
  return table;
}

// Sets environment variables for as long as it lives, and then puts back what was there.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(const std::vector<Variable>& variables) {
    for (const Variable& v : variables) {
      const char* old = std::getenv(v.name.c_str());
      saved_.push_back({v.name, old ? std::optional<std::string>(old) : std::nullopt});
      set(v.name, v.value.c_str());
    }
  }
  ~ScopedEnvironment() {
    for (auto v = saved_.rbegin(); v != saved_.rend(); ++v) {
      set(v->name, v->value ? v->value->c_str() : nullptr);
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  struct Saved {
    std::string name;
    std::optional<std::string> value;
  };

  static void set(const std::string& name, const char* value) {
    trivelox::testing::set_environment(name, value);
  }

  std::vector<Saved> saved_;
};

// The file holds the JSON results of BM_set_view, whole, and nothing of the console's.
void expect_whole_results(const std::string& path) {
  std::ifstream file(path);
  const std::string json{std::istreambuf_iterator<char>(file), {}};
  ASSERT_FALSE(json.empty()) << path;
  EXPECT_EQ(json.front(), '{') << json;
  EXPECT_EQ(json[json.find_last_not_of('\n')], '}') << json;
  EXPECT_EQ(json.find("Benchmark "), std::string::npos) << "console lines in the file:\n" << json;
  EXPECT_NE(json.find("\"name\": \"BM_set_view\""), std::string::npos) << json;
}

class ToolStatus : public ::testing::TestWithParam<Row> {};

TEST_P(ToolStatus, SaysWhetherTheOutputArrived) {
  const Row& row = GetParam();
  if (*row.tool.path == '\0') {
    GTEST_SKIP() << row.tool.name << " is not built for this target (no SHA-256 library)";
  }
  for (const Sink sink : {row.out_sink, row.err_sink}) {
    if (const std::string why = trivelox::testing::host_lacks(sink); !why.empty()) {
      GTEST_SKIP() << why;
    }
  }
  if (row.free_descriptors != 0 && *TRIVELOX_EMULATOR != '\0') {
    GTEST_SKIP() << "a descriptor limit is not arranged under an emulator: it opens its own";
  }
#if defined(__SANITIZE_ADDRESS__)
  if (row.free_descriptors != 0) {
    GTEST_SKIP() << "a descriptor limit is not arranged with the sanitizers: they open their own";
  }
#endif
  if (!row.results.empty()) {
    std::remove(row.results.c_str());
  }
  const Outcome o = [&] {
    const ScopedEnvironment environment(row.environment);
    return run_program(row.tool.path,
                       ChildRun{row.args, row.out_sink, row.err_sink, row.free_descriptors});
  }();
  const int status = o.signal != 0 ? 128 + o.signal : o.status;
  EXPECT_EQ(status, row.status) << "standard error:\n" << o.err;
  const std::string& said = row.status == status_success ? o.out : o.err;
  const std::string fragment =
      row.status == status_success ? row.fragment : trivelox::testing::text_stream(row.fragment);
  if (!fragment.empty()) {
    EXPECT_NE(said.find(fragment), std::string::npos) << "expected '" << fragment << "' in:\n"
                                                      << said.substr(0, 2000);
  }
  if (row.out_bytes >= 0) {
    EXPECT_EQ(long(o.out.size()), row.out_bytes);
  }
  if (row.status == status_success && row.err_sink != Sink::closed) {
    if (row.tool.quiet) {
      EXPECT_EQ(o.err, "") << "a successful run says nothing on standard error";
    } else {
      EXPECT_EQ(o.err.find(std::string(row.tool.name) + ": "), std::string::npos)
          << "a successful run makes no complaint:\n"
          << o.err;
    }
  }
  if (!row.results.empty()) {
    expect_whole_results(row.results);
    std::remove(row.results.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolStatus, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

}  // namespace
// A number option's value, read by hand (the freestanding verifier has no strtod): each decimal
// the options take is the double strtod gives for it, and anything else is refused.
TEST(NumberOption, GivesStrtodsValueOrNothing) {
  struct NumberCase {
    const char* text;
    bool fraction;
    bool taken;
  };
  const NumberCase cases[] = {
      {"0", true, true},
      {"600", true, true},
      {"0.1", true, true},
      {"1.5", true, true},
      {".5", true, true},
      {"5.", true, true},
      {"599.99999999", true, true},
      {"0.3", true, true},
      {"12", false, true},
      {"1000", false, true},
      {"1.5", false, false},
      {"1001", false, false},
      {"0", false, false},
      {"600.5", true, false},
      {"-1", true, false},
      {"1e2", true, false},
      {".", true, false},
      {"", true, false},
      {"1.2.3", true, false},
      {" 1", true, false},
      {"0000000000001", true, false},
      {"+1", true, false},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.text);
    const auto value = c.fraction ? trivelox::tools::number_in(c.text, 0, 600, true)
                                  : trivelox::tools::number_in(c.text, 1, 1000, false);
    ASSERT_EQ(value.has_value(), c.taken);
    if (c.taken) {
      EXPECT_EQ(*value, std::strtod(c.text, nullptr));
    }
  }
}
