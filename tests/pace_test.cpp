// The pace: rounds of the whole frame loop, as many as asked, on one thread and on many at once,
// each on its own workload and CPU; the score they give; and when the report calls the machine
// busy.
// Test label: port
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "driver/frame_loop.h"
#include "driver/trace_record.h"
#include "platform/machine.h"
#include "tools/pace.h"

namespace trivelox::verify {
namespace {

// The record the workload holds after its last frame, as every round leaves it.
trace::EncodedRecord after_the_last_frame() {
  auto load = std::make_unique<Workload>();
  prepare_workload(*load);
  run_frames(*load, 0, frame_count);
  return trace::encode_record(load->work);
}

double sum(const std::vector<double>& values) {
  return std::accumulate(values.begin(), values.end(), 0.0);
}

// A thread's processor time grows while it runs, and not while it sleeps.
TEST(Pace, AThreadsCpuTimeGrowsWhileItRunsNotWhileItSleeps) {
  const double before = platform::thread_cpu_seconds();
  if (before < 0) {
    GTEST_SKIP() << "this host cannot tell a thread's processor time";
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const double slept = platform::thread_cpu_seconds();
  EXPECT_LT(slept - before, 0.1) << "300 ms asleep";
  // Busy until it has had 50 ms of processor time (or 30 s have passed on the steady clock).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (platform::thread_cpu_seconds() - slept < 0.05 &&
         std::chrono::steady_clock::now() < deadline) {
  }
  EXPECT_GE(platform::thread_cpu_seconds() - slept, 0.05);
}

// At least the rounds asked, and then only as many more as it takes for the seconds asked to
// have passed: the last round is the one that passed them.
TEST(Pace, RoundsGoOnUntilBothTheRoundsAndTheSecondsAskedHavePassed) {
  auto load = std::make_unique<Workload>();
  const Rounds three = time_rounds(*load, {3, 0});
  EXPECT_EQ(three.seconds.size(), 3u);
  EXPECT_EQ(trace::encode_record(load->work), after_the_last_frame());
  const double round = *std::max_element(three.seconds.begin(), three.seconds.end());
  ASSERT_GT(round, 0.0);

  const double asked = 2.5 * round;
  const Rounds timed = time_rounds(*load, {1, asked});
  ASSERT_GE(timed.seconds.size(), 1u);
  EXPECT_GE(sum(timed.seconds), asked);
  std::vector<double> before_the_last = timed.seconds;
  before_the_last.pop_back();
  EXPECT_LT(sum(before_the_last), asked) << timed.seconds.size() << " rounds";
  if (platform::thread_cpu_seconds() >= 0) {
    ASSERT_TRUE(timed.on_cpu_percent.has_value());
    EXPECT_GT(*timed.on_cpu_percent, 0.0);
    EXPECT_LE(*timed.on_cpu_percent, 100.0);
  }
}

// Processor times as a host might read them over a round: a clock that credits the thread with
// more than the round's time on the steady clock (a coarse tick), one that stands still, one that
// cannot tell.
double processor_seconds_now = 0;
double processor_seconds_step = 0;
double stepping_processor_seconds() noexcept {
  return processor_seconds_now += processor_seconds_step;
}
double unknown_processor_seconds() noexcept {
  return -1;
}

// The share of the rounds' time the thread had a CPU is at most 100 %, however much processor
// time the host credits it with; 0 when it credits none; absent when the host cannot tell.
TEST(Pace, TheTimeOnACpuIsAtMostTheRoundsTimeAndAbsentWhereUnknown) {
  auto load = std::make_unique<Workload>();
  const struct {
    const char* what;
    double step;  // seconds per reading
    std::optional<double> percent;
  } cases[] = {
      {"500 s of processor time a round", 500, 100.0},
      {"no processor time", 0, 0.0},
  };
  for (const auto& c : cases) {
    processor_seconds_step = c.step;
    const Rounds timed = time_rounds(*load, {1, 0}, stepping_processor_seconds);
    EXPECT_EQ(timed.seconds.size(), 1u) << c.what;
    EXPECT_EQ(timed.on_cpu_percent, c.percent) << c.what;
  }
  EXPECT_EQ(time_rounds(*load, {1, 0}, unknown_processor_seconds).on_cpu_percent, std::nullopt);
}

// Each thread times its rounds on its own workload, from its own storage, kept on the CPU given
// for it. Three kept on one CPU share it: none had its CPU for most of its time, and the report
// says they could not run side by side.
TEST(Pace, ThreadsAtOnceTimeTheirRoundsOnTheirOwnWorkloadAndCpu) {
  const std::vector<int> mask = platform::affinity_cpu_list();
  const auto loads = std::make_unique<ThreadWorkload[]>(3);
  const RoundsAtOnce free = time_rounds_at_once({loads.get(), 3}, {}, 2);
  EXPECT_FALSE(free.pinned);
  ASSERT_EQ(free.threads.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(free.threads[std::size_t(i)].seconds.size(), 2u) << "thread " << i;
    EXPECT_EQ(trace::encode_record(loads[i].load.work), after_the_last_frame()) << "thread " << i;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&loads[i]) % 128, 0u) << "workload " << i;
  }
  EXPECT_GT(free.seconds, 0.0);
  if (mask.empty()) {
    GTEST_SKIP() << "this host keeps no thread on a CPU (WASI): the rest needs one";
  }
  const std::vector<int> one_cpu(3, mask.front());
  const RoundsAtOnce shared = time_rounds_at_once({loads.get(), 3}, one_cpu, 1);
  EXPECT_TRUE(shared.pinned);
  ASSERT_EQ(shared.threads.size(), 3u);
  Pace pace;
  pace.one_core = {{0.1, 0.1, 0.1}, 100.0};
  pace.threads = 3;
  pace.all_cpus = shared;
  if (platform::thread_cpu_seconds() >= 0) {
    for (const Rounds& thread : shared.threads) {
      ASSERT_TRUE(thread.on_cpu_percent.has_value());
      EXPECT_LT(*thread.on_cpu_percent, vouched_on_cpu_percent);
    }
    EXPECT_NE(busy_reason(pace).find("the threads could not run side by side"), std::string::npos)
        << busy_reason(pace);
  }
}

// The score is the median round's triangles per second; the rounds' spread is how far apart the
// highest and lowest are, over the median. Rounds more than 3 % apart, or a thread without its
// CPU for more than 5 % of its rounds, make the machine busy, on one core or on all CPUs.
// Rounds that took no time (a clock that did not move over them, as a coarse one can) give no
// rate and no spread: 0, which the reports show as not measured, never an infinity or a NaN.
TEST(Pace, RoundsOfNoTimeGiveNoRateAndNoSpread) {
  EXPECT_EQ(triangles_per_second(frame_count, 2), 2e6);
  EXPECT_EQ(triangles_per_second(frame_count, 0), 0);
  EXPECT_EQ(triangles_per_second(frame_count, -1), 0);
  const std::vector<double> none_timed = {0, 0, 0};
  EXPECT_EQ(spread_percent_of(none_timed, 0), 0);
  const std::vector<double> one_timed = {0, 4e6, 0};
  EXPECT_EQ(spread_percent_of(one_timed, 0), 0);
  EXPECT_EQ(spread_percent_of({}, 1), 0);
}

TEST(Pace, ScoreIsTheMedianRoundAndBusyWhenRoundsDisagreeOrThreadsWait) {
  struct Case {
    const char* what;
    Rounds one_core;
    std::vector<Rounds> all_cpus;  // none: one CPU
    double median, spread_percent;
    const char* busy;  // "" when not busy
  };
  const std::vector<Case> cases = {
      {"steady", {{0.1, 0.1, 0.1, 0.1, 0.1}, 99.9}, {}, 4e7, 0, ""},
      {"odd count", {{0.1, 0.2, 0.1, 0.4, 0.1}, 99.9}, {}, 4e7, 75, "on one core were 75.0 %"},
      {"even count", {{0.1, 0.2}, 99.9}, {}, 3e7, 200.0 / 3, "on one core were 66.7 % apart"},
      {"2.9 % apart", {{0.1, 0.1, 0.1, 0.1, 0.1029}, 99.9}, {}, 4e7, 100 * (1 - 1 / 1.029), ""},
      {"3.1 % apart",
       {{0.1, 0.1, 0.1, 0.1, 0.1031}, 99.9},
       {},
       4e7,
       100 * (1 - 1 / 1.031),
       "on one core were 3.0 % apart"},
      {"waited", {{0.1, 0.1, 0.1}, 94.9}, {}, 4e7, 0, "one core had its CPU for 94.9 %"},
      {"no CPU time known", {{0.1, 0.1, 0.1}, std::nullopt}, {}, 4e7, 0, ""},
      {"all CPUs steady",
       {{0.1, 0.1, 0.1}, 99.9},
       {{{0.1, 0.1, 0.1}, 99.0}, {{0.2, 0.2, 0.2}, 99.0}},
       4e7,
       0,
       ""},
      {"all CPUs apart",
       {{0.1, 0.1, 0.1}, 99.9},
       {{{0.1, 0.1, 0.1}, 99.0}, {{0.1, 0.1, 0.2}, 99.0}},
       4e7,
       0,
       "the rounds on all CPUs were 25.0 % apart"},
      {"a thread waited",
       {{0.1, 0.1, 0.1}, 99.9},
       {{{0.1, 0.1, 0.1}, 99.0}, {{0.1, 0.1, 0.1}, 50.0}},
       4e7,
       0,
       "could not run side by side: one had its CPU for 50.0 %"},
  };
  for (const auto& c : cases) {
    const Score one = score_of(c.one_core);
    EXPECT_DOUBLE_EQ(one.median, c.median) << c.what;
    EXPECT_NEAR(one.spread_percent, c.spread_percent, 1e-9) << c.what;
    EXPECT_EQ(one.rounds.size(), c.one_core.seconds.size()) << c.what;
    Pace pace;
    pace.one_core = c.one_core;
    pace.threads = c.all_cpus.empty() ? 1 : int(c.all_cpus.size());
    pace.all_cpus.threads = c.all_cpus;
    const std::string reason = busy_reason(pace);
    if (*c.busy == '\0') {
      EXPECT_EQ(reason, "") << c.what;
    } else {
      EXPECT_NE(reason.find(c.busy), std::string::npos) << c.what << ": " << reason;
    }
  }
  // At once, each round is every thread's triangles per second in that round, summed.
  RoundsAtOnce run;
  run.threads = {{{0.1, 0.2, 0.1}, 99.0}, {{0.2, 0.2, 0.4}, 99.0}};
  const Score all = score_at_once(run);
  EXPECT_EQ(all.rounds, (std::vector<double>{6e7, 4e7, 5e7}));
  EXPECT_DOUBLE_EQ(all.median, 5e7);
  EXPECT_TRUE(score_at_once(RoundsAtOnce{}).rounds.empty());
}

}  // namespace
}  // namespace trivelox::verify
