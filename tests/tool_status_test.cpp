// The tools run as a user runs them, with their output in good and hostile surroundings: the exit
// status says whether the work was done and its output delivered, and the message says why not.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "build_info.h"
#include "child_process.h"

namespace {

using trivelox::testing::ChildRun;
using trivelox::testing::Outcome;
using trivelox::testing::run_program;
using trivelox::testing::Sink;

constexpr const char* trace = TRIVELOX_TRACE_PATH;
constexpr const char* verify = TRIVELOX_VERIFY_PATH;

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

struct Row {
  const char* name;  // the test's name: letters, digits and underscores
  const char* tool;  // path of the program
  std::vector<std::string> args;
  Sink out;
  Sink err;
  int status;  // exit status, or 128 + the signal that ended it
  // In standard output for status 0, else in standard error, as text ("": none). What the tools
  // say on standard error goes out in text mode; their output fragments are single lines, or the
  // trace's, which is bytes on every host.
  std::string fragment;
  long out_bytes = -1;  // exact size of the captured standard output (-1: not checked)
};

void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name;
}

const Row rows[] = {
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

class ToolStatus : public ::testing::TestWithParam<Row> {};

TEST_P(ToolStatus, SaysWhetherTheOutputArrived) {
  const Row& row = GetParam();
  for (const Sink sink : {row.out, row.err}) {
    if (const std::string why = trivelox::testing::host_lacks(sink); !why.empty()) {
      GTEST_SKIP() << why;
    }
  }
  const Outcome o = run_program(row.tool, ChildRun{row.args, row.out, row.err});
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
    EXPECT_EQ(o.err, "") << "a successful run says nothing on standard error";
  }
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolStatus, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
