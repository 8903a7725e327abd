#include "driver/benchmark.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "expected_stream.h"
#include "fake_host.h"

namespace trivelox {
namespace {

using testing::FakeHost;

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
      {500, 499, 0},  // an end count below the start: the difference wraps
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
    clock.start(time_of_day_from_hundredths(c.zero));
    EXPECT_EQ(clock.read(time_of_day_from_hundredths(c.now)), c.ticks) << c.zero << " to " << c.now;
  }
}

TEST(Synchronise, StartsOneTickAfterTheFirstReadingWhateverEndsTheWait) {
  FakeHost host({1000, 1000, 1000, 1000, 1005});
  TickClock clock;
  clock.start(time_of_day_from_hundredths(900));
  EXPECT_EQ(synchronise(clock, host), 101u);
  EXPECT_EQ(host.events(), "RRRRR") << "polls until the reading changes, then stops";
}

std::string expected_stream(const std::string& rate) {
  return testing::stream_head + rate + testing::stream_tail;
}

constexpr std::uint64_t passes_per_frame = triangle_count;
constexpr std::uint64_t passes_per_run = passes_per_frame * frame_count;

// What a run does with the clock and the console, against the finished triangle passes: the
// title before any pass, the clock wait, a dot as soon as frames 0, 40, ..., 1960 are done, the
// end reading once the last pass is done, then the result line.
std::string expected_timeline(int wait_readings) {
  std::string line = "W@0 ";
  for (int i = 0; i < wait_readings; ++i) {
    line += "R@0 ";
  }
  for (int frame = 0; frame < frame_count; frame += progress_interval) {
    line += "W@" + std::to_string((frame + 1) * passes_per_frame) + ' ';
  }
  return line + "R@" + std::to_string(passes_per_run) + " W@" + std::to_string(passes_per_run) +
         ' ';
}

TEST(RunBenchmark, TimesOnlyTheFramesAndPrintsEachDotAfterItsFrame) {
  struct Case {
    const char* name;
    std::uint32_t zero;
    std::vector<std::uint32_t> readings;  // the clock wait's readings, then the end reading
    std::uint32_t rate;
    const char* printed;
  };
  const std::uint32_t noon = hundredths(12, 0, 0, 0);
  const Case cases[] = {
      // The first reading is 3 ticks after the zero point and the wait ends at 8 (the start
      // count is still 4); the end reading is 254: 250 ticks.
      {"250 ticks", noon, {noon + 3, noon + 3, noon + 8, noon + 254}, 1600000, "1600000"},
      // Start count 11; the end reading is 8640000 + 210 - 8639950 = 260: 249 ticks.
      {"across midnight",
       hundredths(23, 59, 59, 50),
       {hundredths(23, 59, 59, 60), hundredths(23, 59, 59, 61), hundredths(0, 0, 2, 10)},
       400000000 / 249,
       "1606425"},
      {"one tick, the widest figure",
       noon,
       {noon + 41, noon + 42, noon + 43},
       400000000,
       "400000000"},
  };
  for (const Case& c : cases) {
    FakeHost host(c.readings);
    std::uint64_t passes = 0;
    host.watch(passes);
    auto bench = std::make_unique<Benchmark>();
    bench->clock.start(time_of_day_from_hundredths(c.zero));

    EXPECT_EQ(run_benchmark(*bench, host, [&](int, int, const TriangleWork&) { ++passes; }), c.rate)
        << c.name;
    EXPECT_EQ(host.console(), expected_stream(c.printed)) << c.name;
    EXPECT_EQ(host.timeline(), expected_timeline(int(c.readings.size()) - 1)) << c.name;
  }
}

// A console that keeps each write apart.
struct WriteRecorder {
  std::vector<std::string> writes;
  TimeOfDay time_of_day() { return {}; }
  void write_console(const char* bytes, std::size_t size) { writes.emplace_back(bytes, size); }
};

// The print's buffer at its edge: a line feed's CR LF lands on the last two bytes, or does not
// fit after 511, and texts much longer than the buffer. Each write holds at most 512 bytes, and
// together they are the text in text mode, byte for byte (under the sanitizers, a byte past the
// buffer ends the test).
TEST(Console, FillsItsBufferToTheEdgeAndNoFurther) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::size_t> writes;  // the size of each write
  } cases[] = {
      {"CR LF on the last two bytes", std::string(510, 'a') + "\n", {512}},
      {"CR LF after 511 bytes", std::string(511, 'a') + "\n", {511, 2}},
      {"512 bytes", std::string(512, 'a'), {511, 1}},
      {"line feeds only", std::string(300, '\n'), {512, 88}},
      {"CR LF filling the second buffer", std::string(1021, 'a') + "\n\n", {511, 512, 2}},
      {"nothing", "", {0}},
  };
  for (const auto& c : cases) {
    WriteRecorder host;
    print(host, c.text);
    std::string expected;
    for (char ch : c.text) {
      expected += ch == '\n' ? "\r\n" : std::string(1, ch);
    }
    std::string received;
    std::vector<std::size_t> sizes;
    for (const std::string& w : host.writes) {
      received += w;
      sizes.push_back(w.size());
    }
    EXPECT_TRUE(received == expected) << c.name;
    EXPECT_EQ(sizes, c.writes) << c.name;
  }
}

}  // namespace
}  // namespace trivelox
