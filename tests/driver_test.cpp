// Test label: target
#include "driver/benchmark.h"

#include <gtest/gtest.h>

#include <algorithm>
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
  return std::uint32_t(((h * 60 + m) * 60 + s) * 100 + cs);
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
    clock.start(c.zero);
    EXPECT_EQ(clock.read(c.now), c.ticks) << c.zero << " to " << c.now;
  }
}

// A host's raw clocks from a script: its time of day, whatever it is asked, and its steady count,
// each reading the next of the script (the last one repeats).
struct ScriptedClocks {
  std::vector<std::uint32_t> times_of_day;
  std::vector<std::uint64_t> counts;
  std::uint64_t per_second;
  std::size_t time_of_day_reads = 0;
  std::size_t count_reads = 0;

  template <class T>
  static T next(const std::vector<T>& script, std::size_t& reads) {
    return script[std::min(reads++, script.size() - 1)];
  }
  std::uint32_t hundredths_of_day() { return next(times_of_day, time_of_day_reads); }
  std::uint64_t steady_count() { return next(counts, count_reads); }
  std::uint64_t steady_per_second() { return per_second; }
  void write_console(const char*, std::size_t) {}
};

// The time of day is the host's, read once at the first reading, then carried by the steady count:
// whatever the host's time of day does later (stepped back or on, a daylight-saving change,
// midnight), and however fast its count runs, in whole hundredths, modulo one day.
TEST(SteadyTimeOfDay, ReadsTheHostsTimeOfDayOnceThenFollowsTheSteadyCount) {
  constexpr std::uint64_t ns = 1'000'000'000;  // POSIX's steady clock, in nanoseconds
  constexpr std::uint64_t qpc = 10'000'000;    // Windows' performance counter
  constexpr std::uint64_t acpi = 3'579'545;    // the ACPI power-management timer
  constexpr std::uint64_t widest = std::uint64_t(1) << 63;
  constexpr std::uint64_t up = 987'654'321'987;  // a count far from zero: only differences count
  const std::uint32_t ten = hundredths(10, 0, 0, 0);
  const std::vector<std::uint32_t> later_times = {ten, hundredths(3, 0, 0, 0),
                                                  hundredths(23, 0, 0, 0)};
  const struct {
    const char* name;
    std::uint64_t per_second;
    std::vector<std::uint32_t> times_of_day;  // the host's, at each reading
    std::vector<std::uint64_t> counts;        // the steady count at each reading
    std::vector<std::uint32_t> expected;
  } cases[] = {
      {"the host's time of day stepped after the anchor",
       ns,
       later_times,
       {up, up + 200'000'000, up + 1'700'000'000},
       {ten, ten + 20, ten + 170}},
      {"whole hundredths, never rounded up",
       ns,
       {ten},
       {up, up + 9'999'999, up + 10'000'000, up + 123'450'000'000 - 1},
       {ten, ten, ten + 1, hundredths(10, 2, 3, 44)}},
      {"local midnight passes once",
       qpc,
       {hundredths(23, 59, 59, 95)},
       {up, up + 600'000},
       {hundredths(23, 59, 59, 95), hundredths(0, 0, 0, 1)}},
      {"a day and a moment later, modulo one day",
       qpc,
       {hundredths(12, 34, 56, 78)},
       {up, up + (86'400 + 1) * qpc},
       {hundredths(12, 34, 56, 78), hundredths(12, 34, 57, 78)}},
      {"an odd frequency",
       acpi,
       {hundredths(8, 0, 0, 0)},
       {0, 35'795, 35'796, 3 * acpi + 1'789'773},
       {hundredths(8, 0, 0, 0), hundredths(8, 0, 0, 0), hundredths(8, 0, 0, 1),
        hundredths(8, 0, 3, 50)}},
      {"counts whose hundredths do not fit 64 bits when multiplied first",
       qpc,
       {0},
       {0, 0x7FFF'FFFF'FFFF'FFFF, 0xFFFF'FFFF'FFFF'FFFF},
       {0, hundredths(2, 48, 5, 47), hundredths(5, 36, 10, 95)}},
      {"one count a second", 1, {0}, {0, 0xFFFF'FFFF'FFFF'FFFF}, {0, hundredths(7, 0, 15, 0)}},
      {"a frequency whose fraction of a second times 100 does not fit 64 bits",
       widest,
       {hundredths(1, 2, 3, 4)},
       {0, widest - 1, widest / 2},
       {hundredths(1, 2, 3, 4), hundredths(1, 2, 4, 3), hundredths(1, 2, 3, 54)}},
      {"a count that went back reads as the anchor", qpc, {ten}, {up, up - 1}, {ten, ten}},
  };
  for (const auto& c : cases) {
    ScriptedClocks host{c.times_of_day, c.counts, c.per_second};
    SteadyTimeOfDay time;
    std::vector<std::uint32_t> read;
    for (std::size_t i = 0; i < c.counts.size(); ++i) {
      read.push_back(time.read(host));
    }
    EXPECT_EQ(read, c.expected) << c.name;
    EXPECT_EQ(host.time_of_day_reads, 1u) << c.name << ": the time of day is read once";
  }
}

// A host that also tells how far into its hundredth the time of day is.
struct FineScriptedClocks : ScriptedClocks {
  std::uint64_t into_hundredth = 0;
  TimeOfDay time_of_day() { return {hundredths_of_day(), into_hundredth}; }
};
static_assert(FineTimeOfDay<FineScriptedClocks> && !FineTimeOfDay<ScriptedClocks>);

// Where the host tells how far into its hundredth the anchor came, the next hundredth begins when
// the host's does: the wait for the clock's next edge is only the rest of that hundredth. A part
// of a hundredth that is none (a whole hundredth or more) is taken as none.
TEST(SteadyTimeOfDay, AFineTimeOfDayBeginsTheNextHundredthWhereTheHostsDoes) {
  constexpr std::uint64_t ns = 1'000'000'000;
  constexpr std::uint64_t up = 987'654'321'987;
  const std::uint32_t ten = hundredths(10, 0, 0, 0);
  const struct {
    const char* name;
    std::uint64_t into_hundredth;
    std::vector<std::uint64_t> counts;
    std::vector<std::uint32_t> expected;
  } cases[] = {
      {"7 ms into it: the next in 3 ms",
       7'000'000,
       {up, up + 3'000'000 - 1, up + 3'000'000, up + 13'000'000},
       {ten, ten, ten + 1, ten + 2}},
      {"at its start: a whole hundredth",
       0,
       {up, up + 9'999'999, up + 10'000'000},
       {ten, ten, ten + 1}},
      {"the last nanosecond of it", 9'999'999, {up, up + 1}, {ten, ten + 1}},
      {"a whole hundredth in: taken as none", 10'000'000, {up, up + 9'999'999}, {ten, ten}},
      {"further in than the count has run: from count 0",
       7'000'000,
       {5, 9'999'999, 10'000'000},
       {ten, ten, ten + 1}},
  };
  for (const auto& c : cases) {
    FineScriptedClocks host;
    host.times_of_day = {ten};
    host.counts = c.counts;
    host.per_second = ns;
    host.into_hundredth = c.into_hundredth;
    SteadyTimeOfDay time;
    std::vector<std::uint32_t> read;
    for (std::size_t i = 0; i < c.counts.size(); ++i) {
      read.push_back(time.read(host));
    }
    EXPECT_EQ(read, c.expected) << c.name;
    EXPECT_EQ(host.time_of_day_reads, 1u) << c.name;
  }
}

TEST(Synchronise, StartsOneTickAfterTheFirstReadingWhateverEndsTheWait) {
  FakeHost host({1000, 1000, 1000, 1000, 1005});
  auto bench = std::make_unique<Benchmark>();
  bench->clock.start(900);
  EXPECT_EQ(synchronise(*bench, host), 101u);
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

// Test label: port (the driver's timing)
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
    bench->clock.start(c.zero);

    EXPECT_EQ(run_benchmark(*bench, host, [&](int, int, const TriangleWork&) { ++passes; }), c.rate)
        << c.name;
    EXPECT_EQ(host.console(), expected_stream(c.printed)) << c.name;
    EXPECT_EQ(host.timeline(), expected_timeline(int(c.readings.size()) - 1)) << c.name;
  }
}

// A console that keeps each write apart.
struct WriteLog {
  std::vector<std::string> writes;
  std::uint32_t hundredths_of_day() { return 0; }
  std::uint64_t steady_count() { return 0; }
  std::uint64_t steady_per_second() { return 1; }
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
    WriteLog host;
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
