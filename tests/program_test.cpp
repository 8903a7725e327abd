// The real trivelox executable, run as a user runs it, in good and hostile surroundings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "expected_stream.h"

namespace {

using trivelox::testing::ChildRun;
using trivelox::testing::Outcome;
using trivelox::testing::run_program;
using trivelox::testing::Sink;

Outcome run_trivelox(Sink err, std::vector<std::string> args = {}) {
  return run_program(TRIVELOX_PATH, ChildRun{std::move(args), Sink::captured, err});
}

// The whole stream: title, empty bar, 50 dots, result line; the rate in plain decimal digits.
void expect_a_whole_run(const Outcome& o, const char* what) {
  EXPECT_EQ(o.signal, 0) << what;
  EXPECT_EQ(o.status, 0) << what;
  EXPECT_EQ(o.out, "") << what << ": nothing goes to standard output";

  const std::string& head = trivelox::testing::stream_head;
  const std::string& tail = trivelox::testing::stream_tail;
  ASSERT_GT(o.err.size(), head.size() + tail.size()) << what << ":\n" << o.err;
  EXPECT_EQ(o.err.substr(0, head.size()), head) << what;
  EXPECT_EQ(o.err.substr(o.err.size() - tail.size()), tail) << what;
  const std::string rate = o.err.substr(head.size(), o.err.size() - head.size() - tail.size());
  ASSERT_TRUE(rate.size() <= 9 && rate.find_first_not_of("0123456789") == std::string::npos &&
              (rate == "0" || rate[0] != '0'))
      << what << ": rate '" << rate << "'";
  EXPECT_LE(std::stoul(rate), 400000000ul) << what;
}

TEST(Program, WritesTitleBarAndRateToStandardErrorOnly) {
  expect_a_whole_run(run_trivelox(Sink::captured), "no arguments");
}

TEST(Program, IgnoresItsArguments) {
  expect_a_whole_run(run_trivelox(Sink::captured, {"--help", "-v", "frames=1"}), "arguments");
}

TEST(Program, CompletesWhenStandardErrorFails) {
  const struct {
    Sink mode;
    const char* name;
  } cases[] = {
      {Sink::closed, "standard error closed"},
      {Sink::full_device, "standard error on a full device"},
      {Sink::broken_pipe, "standard error a pipe without reader"},
  };
  for (const auto& c : cases) {
    const Outcome o = run_trivelox(c.mode);
    EXPECT_EQ(o.signal, 0) << c.name;
    EXPECT_EQ(o.status, 0) << c.name;
    EXPECT_EQ(o.out, "") << c.name;
  }
}

}  // namespace
