// trivelox-bench's exit status, run as a user runs it: whether its results were delivered, and
// what it refuses before the library sees it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "child_process.h"

namespace {

using trivelox::testing::ChildRun;
using trivelox::testing::Outcome;
using trivelox::testing::run_program;
using trivelox::testing::Sink;

// A run of one quick benchmark, with extra arguments.
std::vector<std::string> quick_run(std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"--benchmark_filter=BM_set_view$", "--benchmark_min_time=0.001"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

struct StatusCase {
  std::vector<std::string> args;
  Sink out;
  Sink err;
  int status;
  std::string message;  // a fragment of what standard error says, when it is captured
};

void expect_status(const StatusCase& c) {
  std::string what;
  for (const std::string& a : c.args) {
    what += a + " ";
  }
  what += "(stdout " + std::to_string(int(c.out)) + ", stderr " + std::to_string(int(c.err)) + ")";
  const Outcome o = run_program(TRIVELOX_BENCH_PATH, ChildRun{c.args, c.out, c.err});
  EXPECT_EQ(o.signal, 0) << what;
  EXPECT_EQ(o.status, c.status) << what << "\n" << o.err;
  if (c.err == Sink::captured) {
    EXPECT_NE(o.err.find(c.message), std::string::npos)
        << what << ": expected '" << c.message << "' in:\n"
        << o.err;
  }
}

TEST(BenchStatus, SaysWhetherItsOutputWasDelivered) {
  const std::string folder = ::testing::TempDir();
  const std::string lost_console = "could not be written to standard output";
  const std::string unwritable = "cannot write the results file";
  const StatusCase cases[] = {
      {quick_run(), Sink::captured, Sink::captured, 0, ""},
      {quick_run(), Sink::captured, Sink::closed, 0, ""},
      {quick_run({"--benchmark_out=" + folder + "bench_status.json"}), Sink::captured,
       Sink::captured, 0, ""},
      {quick_run({"--benchmark_list_tests"}), Sink::captured, Sink::captured, 0, ""},
      {{"--help"}, Sink::captured, Sink::captured, 0, ""},
      {{"--version"}, Sink::captured, Sink::captured, 0, ""},
      // The console cannot take the results, the list, the help or the version.
      {quick_run(), Sink::full_device, Sink::captured, 3, "the results " + lost_console},
      {quick_run(), Sink::closed, Sink::captured, 3, "the results " + lost_console},
      {quick_run({"--benchmark_list_tests"}), Sink::full_device, Sink::captured, 3, lost_console},
      {{"--help"}, Sink::full_device, Sink::captured, 3, "the help " + lost_console},
      {{"--help"}, Sink::closed, Sink::captured, 3, "the help " + lost_console},
      {{"--version"}, Sink::full_device, Sink::captured, 3, "the version " + lost_console},
      // The results file cannot be written, whether it can be opened or not.
      {quick_run({"--benchmark_out=/dev/full"}), Sink::captured, Sink::captured, 3,
       "the results could not be written to '/dev/full'"},
      {quick_run({"--benchmark_out=" + folder}), Sink::captured, Sink::captured, 3, unwritable},
      {quick_run({"--benchmark_out=" + folder + "no-such-folder/results.json"}), Sink::captured,
       Sink::captured, 3, unwritable},
      // The last --benchmark_out is the one the library writes.
      {quick_run({"--benchmark_out=/dev/full", "--benchmark_out=" + folder + "bench_status.json"}),
       Sink::captured, Sink::captured, 0, ""},
      {quick_run({"--benchmark_out=" + folder + "bench_status.json", "--benchmark_out=/dev/full"}),
       Sink::captured, Sink::captured, 3, "'/dev/full'"},
  };
  for (const StatusCase& c : cases) {
    expect_status(c);
  }
}

TEST(BenchStatus, RefusesWhatItCannotRun) {
  const std::string repetitions = "the number of repetitions must be a whole number, 1 or more";
  const std::string unknown_value = "is not one the library takes";
  const StatusCase cases[] = {
      {quick_run({"--benchmark_repetitions=2"}), Sink::captured, Sink::captured, 0, ""},
      {quick_run({"--benchmark_repetitions=0"}), Sink::captured, Sink::captured, 2, repetitions},
      {quick_run({"--benchmark_repetitions=-1"}), Sink::captured, Sink::captured, 2, repetitions},
      {quick_run({"--benchmark_repetitions=x"}), Sink::captured, Sink::captured, 2, repetitions},
      {quick_run({"--benchmark_repetitions=3x"}), Sink::captured, Sink::captured, 2, repetitions},
      {quick_run({"--benchmark_repetitions="}), Sink::captured, Sink::captured, 2, repetitions},
      {quick_run({"--benchmark_repetitions=4294967297"}), Sink::captured, Sink::captured, 2,
       repetitions},
      // Each one given is checked, not only the last.
      {quick_run({"--benchmark_repetitions=-1", "--benchmark_repetitions=2"}), Sink::captured,
       Sink::captured, 2, repetitions},
      {{"--benchmark_filter=no_such_benchmark"},
       Sink::captured,
       Sink::captured,
       2,
       "no benchmark matches the filter 'no_such_benchmark'"},
      {{"--benchmark_filter=(", "--benchmark_list_tests"},
       Sink::captured,
       Sink::captured,
       2,
       "no benchmark matches"},
      {quick_run({"--benchmark_format=xml"}), Sink::captured, Sink::captured, 2, unknown_value},
      {quick_run({"--benchmark_out_format=xml", "--benchmark_out=/dev/null"}), Sink::captured,
       Sink::captured, 2, unknown_value},
      {quick_run({"--benchmark_time_unit=days"}), Sink::captured, Sink::captured, 2, unknown_value},
      {quick_run({"--no-such-flag"}), Sink::captured, Sink::captured, 2, "--no-such-flag"},
  };
  for (const StatusCase& c : cases) {
    expect_status(c);
  }
}

// The library also takes its flags from BENCHMARK_... environment variables.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) { setenv(name, value, 1); }
  ~ScopedEnvironment() { unsetenv(name_); }

 private:
  const char* name_;
};

TEST(BenchStatus, ChecksTheEnvironmentAsTheCommandLine) {
  {
    const ScopedEnvironment repetitions("BENCHMARK_REPETITIONS", "-1");
    expect_status({quick_run(), Sink::captured, Sink::captured, 2,
                   "BENCHMARK_REPETITIONS=-1 in the environment"});
    // The command line wins over the environment.
    expect_status(
        {quick_run({"--benchmark_repetitions=1"}), Sink::captured, Sink::captured, 0, ""});
  }
  const ScopedEnvironment out("BENCHMARK_OUT", "/dev/full");
  expect_status({quick_run(), Sink::captured, Sink::captured, 3, "'/dev/full'"});
}

// With standard output closed, the results file must not take its descriptor: the console's
// lines would land in the file.
TEST(BenchStatus, AClosedConsoleLeavesTheResultsFileWhole) {
  const std::string path = ::testing::TempDir() + "bench_closed_console.json";
  std::remove(path.c_str());
  expect_status({quick_run({"--benchmark_out=" + path}), Sink::closed, Sink::captured, 3,
                 "the results could not be written to standard output"});
  std::ifstream file(path);
  const std::string json{std::istreambuf_iterator<char>(file), {}};
  ASSERT_FALSE(json.empty());
  EXPECT_EQ(json.front(), '{') << json;
  EXPECT_EQ(json[json.find_last_not_of('\n')], '}') << json;
  EXPECT_EQ(json.find("Benchmark "), std::string::npos) << "console lines in the file:\n" << json;
  EXPECT_NE(json.find("\"name\": \"BM_set_view\""), std::string::npos) << json;
}

}  // namespace
