// The tools run as a user runs them, with their output in good and hostile surroundings: the exit
// status says whether the work was done and its output delivered, and the message says why not.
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

namespace {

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
  return signal != 0 ? 128 + signal : 3;
}
std::string broken_pipe_message(const char* what) {
  return trivelox::testing::broken_pipe_signal() != 0 ? "" : std::string("could not write ") + what;
}

struct Variable {
  std::string name;
  std::string value;
};

struct Row {
  const char* name;  // the test's name: letters, digits and underscores
  Tool tool;
  std::vector<std::string> args;
  Sink out;
  Sink err;
  int status;  // exit status, or 128 + the signal that ended it
  // In standard output for status 0, else in standard error, as text ("": none). What the tools
  // say on standard error goes out in text mode; their output fragments are single lines, or the
  // trace's, which is bytes on every host.
  std::string fragment;
  long out_bytes = -1;  // exact size of the captured standard output (-1: not checked)
  std::vector<Variable> environment = {};  // set for the run; the tool inherits them
  // A results file the run must leave whole: the JSON results of BM_set_view and nothing else
  // ("": none). It is removed before the run and after the check.
  std::string results = {};
};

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

std::vector<Row> rows() {
  std::vector<Row> table = {
      // Help and version, delivered or lost, the same way in each tool.
      {"trace_help", trace, {"--help"}, Sink::captured, Sink::captured, 0, "Exit status: 0"},
      {"trace_help_to_terminal", trace, {"--help"}, Sink::terminal, Sink::captured, 0, "--frames"},
      {"trace_help_full",
       trace,
       {"--help"},
       Sink::full_device,
       Sink::captured,
       3,
       "could not write the help text to standard output: No space left on device"},
      {"trace_help_closed",
       trace,
       {"-h"},
       Sink::closed,
       Sink::captured,
       3,
       "could not write the help text"},
      {"trace_version",
       trace,
       {"--version"},
       Sink::captured,
       Sink::captured,
       0,
       "trivelox-trace " TRIVELOX_VERSION},
      {"trace_version_full",
       trace,
       {"--version"},
       Sink::full_device,
       Sink::captured,
       3,
       "could not write the version"},
      {"verify_help",
       verify,
       {"--help"},
       Sink::captured,
       Sink::captured,
       0,
       "3 when the report could not be written"},
      {"verify_help_full",
       verify,
       {"--help"},
       Sink::full_device,
       Sink::captured,
       3,
       "could not write the help text"},
      {"verify_version",
       verify,
       {"--version"},
       Sink::captured,
       Sink::captured,
       0,
       "trivelox-verify " TRIVELOX_VERSION},
      {"verify_version_closed",
       verify,
       {"--version"},
       Sink::closed,
       Sink::captured,
       3,
       "could not write the version"},
      {"verify_unknown_argument",
       verify,
       {"--frames"},
       Sink::captured,
       Sink::captured,
       2,
       "unknown argument '--frames'"},

      // The verifier's report, lost; the verdict still reaches standard error.
      {"verify_report_full",
       verify,
       {},
       Sink::full_device,
       Sink::captured,
       3,
       "could not write the report to standard output: No space left on device\n"
       "trivelox-verify: verdict: PASS"},
      {"verify_report_closed",
       verify,
       {},
       Sink::closed,
       Sink::captured,
       3,
       "could not write the report"},
      {"verify_report_broken_pipe",
       verify,
       {},
       Sink::broken_pipe,
       Sink::captured,
       broken_pipe_status(),
       broken_pipe_message("the report")},

      // The trace, lost: it stops and says so.
      {"trace_full",
       trace,
       {"--frames", "0:1"},
       Sink::full_device,
       Sink::captured,
       3,
       "could not write the trace to standard output: No space left on device"},
      {"trace_text_full",
       trace,
       {"--text"},
       Sink::full_device,
       Sink::captured,
       3,
       "could not write the trace"},
      {"trace_closed",
       trace,
       {"--frames=0:1"},
       Sink::closed,
       Sink::captured,
       3,
       "could not write the trace"},
      {"trace_broken_pipe",
       trace,
       {"--frames", "0:1"},
       Sink::broken_pipe,
       Sink::captured,
       broken_pipe_status(),
       broken_pipe_message("the trace")},
      {"trace_without_standard_error",
       trace,
       {"--frames", "0:1"},
       Sink::captured,
       Sink::closed,
       0,
       "",
       bytes_per_frame},

      // Binary to a terminal is refused before any work; text to a terminal is fine.
      {"trace_binary_to_terminal",
       trace,
       {},
       Sink::terminal,
       Sink::captured,
       4,
       "not writing the binary trace to a terminal; use --text"},
      {"trace_text_to_terminal",
       trace,
       {"--text", "--frames", "1999:2000"},
       Sink::terminal,
       Sink::captured,
       0,
       "1999 1999 "},

      // The frame range: A to B-1, 0 <= A <= B <= 2000, as "--frames A:B" or "--frames=A:B".
      {"frames_empty_range", trace, {"--frames", "3:3"}, Sink::captured, Sink::captured, 0, "", 0},
      {"frames_last",
       trace,
       {"--frames", "1999:2000"},
       Sink::captured,
       Sink::captured,
       0,
       "",
       bytes_per_frame},
      {"frames_joined",
       trace,
       {"--frames=0:1"},
       Sink::captured,
       Sink::captured,
       0,
       "",
       bytes_per_frame},
      {"frames_two",
       trace,
       {"--text", "--frames", "7:9"},
       Sink::captured,
       Sink::captured,
       0,
       "\n8 1999 "},
      // Accepted whole, so it reaches the terminal check rather than stopping as a usage error.
      {"frames_whole_run",
       trace,
       {"--frames", "0:2000"},
       Sink::terminal,
       Sink::captured,
       4,
       "terminal"},
      {"frames_past_the_end",
       trace,
       {"--frames", "0:2001"},
       Sink::captured,
       Sink::captured,
       2,
       "invalid frame range '0:2001'",
       0},
      {"frames_negative",
       trace,
       {"--frames", "-1:5"},
       Sink::captured,
       Sink::captured,
       2,
       "invalid frame range '-1:5'",
       0},
      {"frames_reversed",
       trace,
       {"--frames", "5:4"},
       Sink::captured,
       Sink::captured,
       2,
       "invalid frame range '5:4'",
       0},
      {"frames_not_numbers",
       trace,
       {"--frames", "a:b"},
       Sink::captured,
       Sink::captured,
       2,
       "invalid frame range 'a:b'",
       0},
      {"frames_no_end",
       trace,
       {"--frames", "3:"},
       Sink::captured,
       Sink::captured,
       2,
       "invalid frame range '3:'",
       0},
      {"frames_no_start",
       trace,
       {"--frames", ":3"},
       Sink::captured,
       Sink::captured,
       2,
       "invalid frame range ':3'",
       0},
      {"frames_joined_empty",
       trace,
       {"--frames="},
       Sink::captured,
       Sink::captured,
       2,
       "invalid frame range ''",
       0},
      {"frames_missing",
       trace,
       {"--frames"},
       Sink::captured,
       Sink::captured,
       2,
       "missing frame range after '--frames'",
       0},
      {"frames_misspelt",
       trace,
       {"--frame", "0:1"},
       Sink::captured,
       Sink::captured,
       2,
       "unknown argument '--frame'",
       0},
  };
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
  const Row bench_rows[] = {
      // The bench's results, help, version and list, delivered or lost.
      {"bench_run", bench, quick_run(), Sink::captured, Sink::captured, 0, "BM_set_view "},
      {"bench_without_standard_error", bench, quick_run(), Sink::captured, Sink::closed, 0,
       "BM_set_view "},
      {"bench_list", bench, quick_run({"--benchmark_list_tests"}), Sink::captured, Sink::captured,
       0, "BM_set_view\n"},
      {"bench_help", bench, {"--help"}, Sink::captured, Sink::captured, 0, "Exit status:"},
      {"bench_version",
       bench,
       {"--version"},
       Sink::captured,
       Sink::captured,
       0,
       "trivelox-bench " TRIVELOX_VERSION},
      {"bench_results_full", bench, quick_run(), Sink::full_device, Sink::captured, 3,
       "the results " + lost_console},
      {"bench_results_closed", bench, quick_run(), Sink::closed, Sink::captured, 3,
       "the results " + lost_console},
      {"bench_list_full", bench, quick_run({"--benchmark_list_tests"}), Sink::full_device,
       Sink::captured, 3, lost_console},
      {"bench_help_full",
       bench,
       {"--help"},
       Sink::full_device,
       Sink::captured,
       3,
       "the help " + lost_console},
      {"bench_help_closed",
       bench,
       {"--help"},
       Sink::closed,
       Sink::captured,
       3,
       "the help " + lost_console},
      {"bench_version_full",
       bench,
       {"--version"},
       Sink::full_device,
       Sink::captured,
       3,
       "the version " + lost_console},

      // The results file, written or not, whether it can be opened or not.
      {"bench_results_file",
       bench,
       quick_run({"--benchmark_out=" + results}),
       Sink::captured,
       Sink::captured,
       0,
       "BM_set_view ",
       -1,
       {},
       results},
      {"bench_results_file_full", bench, quick_run({"--benchmark_out=/dev/full"}), Sink::captured,
       Sink::captured, 3, "the results could not be written to '/dev/full'"},
      {"bench_results_file_a_folder", bench, quick_run({"--benchmark_out=" + folder}),
       Sink::captured, Sink::captured, 3, unwritable},
      {"bench_results_file_in_no_folder", bench,
       quick_run({"--benchmark_out=" + folder + "no-such-folder/results.json"}), Sink::captured,
       Sink::captured, 3, unwritable},
      // The last --benchmark_out is the one the library writes.
      {"bench_results_file_last_written",
       bench,
       quick_run({"--benchmark_out=/dev/full", "--benchmark_out=" + last_results}),
       Sink::captured,
       Sink::captured,
       0,
       "BM_set_view ",
       -1,
       {},
       last_results},
      {"bench_results_file_last_full", bench,
       quick_run({"--benchmark_out=" + first_results, "--benchmark_out=/dev/full"}), Sink::captured,
       Sink::captured, 3, "'/dev/full'"},
      // With standard output closed, the results file must not take its descriptor: the
      // console's lines would land in the file.
      {"bench_closed_console_leaves_the_results_file_whole",
       bench,
       quick_run({"--benchmark_out=" + behind_closed_console}),
       Sink::closed,
       Sink::captured,
       3,
       "the results could not be written to standard output",
       -1,
       {},
       behind_closed_console},

      // What the bench refuses before the library sees it.
      {"bench_repetitions_two", bench, quick_run({"--benchmark_repetitions=2"}), Sink::captured,
       Sink::captured, 0, "BM_set_view_mean "},
      {"bench_repetitions_zero", bench, quick_run({"--benchmark_repetitions=0"}), Sink::captured,
       Sink::captured, 2, repetitions},
      {"bench_repetitions_negative", bench, quick_run({"--benchmark_repetitions=-1"}),
       Sink::captured, Sink::captured, 2, repetitions},
      {"bench_repetitions_not_a_number", bench, quick_run({"--benchmark_repetitions=x"}),
       Sink::captured, Sink::captured, 2, repetitions},
      {"bench_repetitions_trailing_letter", bench, quick_run({"--benchmark_repetitions=3x"}),
       Sink::captured, Sink::captured, 2, repetitions},
      {"bench_repetitions_empty", bench, quick_run({"--benchmark_repetitions="}), Sink::captured,
       Sink::captured, 2, repetitions},
      {"bench_repetitions_past_32_bits", bench, quick_run({"--benchmark_repetitions=4294967297"}),
       Sink::captured, Sink::captured, 2, repetitions},
      // Each one given is checked, not only the last.
      {"bench_repetitions_each_checked", bench,
       quick_run({"--benchmark_repetitions=-1", "--benchmark_repetitions=2"}), Sink::captured,
       Sink::captured, 2, repetitions},
      {"bench_filter_matches_nothing",
       bench,
       {"--benchmark_filter=no_such_benchmark"},
       Sink::captured,
       Sink::captured,
       2,
       "no benchmark matches the filter 'no_such_benchmark'"},
      {"bench_filter_invalid",
       bench,
       {"--benchmark_filter=(", "--benchmark_list_tests"},
       Sink::captured,
       Sink::captured,
       2,
       "no benchmark matches"},
      {"bench_format_unknown", bench, quick_run({"--benchmark_format=xml"}), Sink::captured,
       Sink::captured, 2, unknown_value},
      {"bench_out_format_unknown", bench,
       quick_run({"--benchmark_out_format=xml", "--benchmark_out=/dev/null"}), Sink::captured,
       Sink::captured, 2, unknown_value},
      {"bench_time_unit_unknown", bench, quick_run({"--benchmark_time_unit=days"}), Sink::captured,
       Sink::captured, 2, unknown_value},
      {"bench_unknown_argument", bench, quick_run({"--no-such-flag"}), Sink::captured,
       Sink::captured, 2, "--no-such-flag"},

      // The library also takes its flags from BENCHMARK_... environment variables, checked as
      // the command line is; the command line wins.
      {"bench_repetitions_from_environment",
       bench,
       quick_run(),
       Sink::captured,
       Sink::captured,
       2,
       "BENCHMARK_REPETITIONS=-1 in the environment",
       -1,
       {{"BENCHMARK_REPETITIONS", "-1"}}},
      {"bench_repetitions_command_line_over_environment",
       bench,
       quick_run({"--benchmark_repetitions=1"}),
       Sink::captured,
       Sink::captured,
       0,
       "BM_set_view ",
       -1,
       {{"BENCHMARK_REPETITIONS", "-1"}}},
      {"bench_results_file_from_environment",
       bench,
       quick_run(),
       Sink::captured,
       Sink::captured,
       3,
       "'/dev/full'",
       -1,
       {{"BENCHMARK_OUT", "/dev/full"}}},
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
  for (const Sink sink : {row.out, row.err}) {
    if (const std::string why = trivelox::testing::host_lacks(sink); !why.empty()) {
      GTEST_SKIP() << why;
    }
  }
  if (!row.results.empty()) {
    std::remove(row.results.c_str());
  }
  const Outcome o = [&] {
    const ScopedEnvironment environment(row.environment);
    return run_program(row.tool.path, ChildRun{row.args, row.out, row.err});
  }();
  const int status = o.signal != 0 ? 128 + o.signal : o.status;
  EXPECT_EQ(status, row.status) << "standard error:\n" << o.err;
  const std::string& said = row.status == 0 ? o.out : o.err;
  const std::string fragment =
      row.status == 0 ? row.fragment : trivelox::testing::text_stream(row.fragment);
  if (!fragment.empty()) {
    EXPECT_NE(said.find(fragment), std::string::npos) << "expected '" << fragment << "' in:\n"
                                                      << said.substr(0, 2000);
  }
  if (row.out_bytes >= 0) {
    EXPECT_EQ(long(o.out.size()), row.out_bytes);
  }
  if (row.status == 0 && row.err != Sink::closed) {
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
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
