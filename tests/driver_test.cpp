#include "driver/benchmark.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "expected_stream.h"
#include "fake_host.h"

namespace trivelox {
namespace {

using testing::FakeHost;
using testing::time_from_hundredths;

constexpr std::uint32_t hundredths(int h, int m, int s, int cs) {
  return hundredths_since_midnight({h, m, s, cs});
}

TEST(TriangleRate, IsTheNumeratorOverWholeTicksInUnsigned32BitArithmetic) {
  struct Case {
    std::uint32_t start, end, rate;
  };
  const Case cases[] = {
      {100, 101, 400000000},
      {100, 102, 200000000},
      {100, 103, 133333333},
      {7, 7 + 400000000, 1},
      {7, 7 + 400000001, 0},
      {0, 0xFFFFFFFFu, 0},
      {500, 499, 0},  // clock set back during the run: the difference wraps
      {0xFFFFFFFFu, 1, 200000000},
      {42, 42, 400000000},  // no time at all is counted as one tick instead of dividing by zero
  };
  for (const Case& c : cases) {
    EXPECT_EQ(triangle_rate(c.start, c.end), c.rate) << c.start << " to " << c.end;
  }
}

TEST(TickClock, CountsHundredthsFromItsZeroPointAcrossOneMidnight) {
  struct Case {
    std::uint32_t zero, now, ticks;
  };
  const Case cases[] = {
      {hundredths(10, 0, 0, 0), hundredths(10, 0, 0, 0), 0},
      {hundredths(10, 0, 0, 0), hundredths(11, 2, 3, 4), 372304},
      {hundredths(23, 59, 59, 90), hundredths(0, 0, 0, 5), 15},
      {hundredths(0, 0, 0, 0), hundredths(23, 59, 59, 99), 8639999},
  };
  for (const Case& c : cases) {
    TickClock clock;
    clock.start(time_from_hundredths(c.zero));
    EXPECT_EQ(clock.read(time_from_hundredths(c.now)), c.ticks) << c.zero << " to " << c.now;
  }
}

TEST(Synchronise, StartsOneTickAfterTheFirstReadingWhateverEndsTheWait) {
  FakeHost host({1000, 1000, 1000, 1000, 1005});
  TickClock clock;
  clock.start(time_from_hundredths(900));
  EXPECT_EQ(synchronise(clock, host), 101u);
  EXPECT_EQ(host.events(), "RRRRR") << "polls until the reading changes, then stops";
}

std::string expected_stream(const std::string& rate) {
  return testing::stream_head + rate + testing::stream_tail;
}

TEST(RunBenchmark, WritesTheExactStreamAndTimesOnlyTheFrames) {
  // Zero point at 12:00:00.00; the first reading is 3 ticks later, the wait ends at 8 ticks
  // (the start count is still 4), and the end reading is 254: 250 ticks in all.
  const std::uint32_t zero = hundredths(12, 0, 0, 0);
  FakeHost host({zero + 3, zero + 3, zero + 8, zero + 254});
  auto bench = std::make_unique<Benchmark>();
  bench->clock.start(time_from_hundredths(zero));

  EXPECT_EQ(run_benchmark(*bench, host), 1600000u);
  EXPECT_EQ(host.console(), expected_stream("1600000"));
  // Title, the clock wait, 50 dots during the frames, the end reading, the result line.
  EXPECT_EQ(host.events(), "WRRR" + std::string(50, 'W') + "RW");
}

TEST(RunBenchmark, IsTimedCorrectlyAcrossMidnight) {
  const std::uint32_t zero = hundredths(23, 59, 59, 50);
  FakeHost host({hundredths(23, 59, 59, 60), hundredths(23, 59, 59, 61), hundredths(0, 0, 2, 10)});
  auto bench = std::make_unique<Benchmark>();
  bench->clock.start(time_from_hundredths(zero));

  // start count 11, end count 8640000 + 210 - 8639950 = 260: 249 ticks
  EXPECT_EQ(run_benchmark(*bench, host), 400000000u / 249);
  EXPECT_EQ(host.console(), expected_stream("1606425"));
}

}  // namespace
}  // namespace trivelox
