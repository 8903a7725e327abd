#include "tools/trace.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "frame_range_cases.h"
#include "tools/trace_options.h"

namespace trivelox::trace {
namespace {

// A record whose 24 values are 1, 2, ..., 24 in trace order, with two NaNs of other bit patterns.
TriangleWork numbered_work() {
  TriangleWork w;
  float n = 1;
  for (ScreenPoint& p : w.screen) {
    p = {n, n + 1};
    n += 2;
  }
  for (CameraPoint& p : w.camera) {
    p = {n, n + 1, n + 2};
    n += 3;
  }
  for (GradientSample& s : w.sample) {
    s = {n, n + 1, n + 2};
    n += 3;
  }
  w.sample[0].u = -std::numeric_limits<float>::quiet_NaN();
  w.sample[2].w = std::bit_cast<float>(0x7F800001u);  // a signalling NaN pattern
  return w;
}

std::uint32_t word_at(const Record& r, std::size_t i) {
  return std::uint32_t(r[4 * i]) | std::uint32_t(r[4 * i + 1]) << 8 |
         std::uint32_t(r[4 * i + 2]) << 16 | std::uint32_t(r[4 * i + 3]) << 24;
}

TEST(TraceFormat, RecordIsTwentyFourLittleEndianValuesInTraceOrderWithOneNaN) {
  const Record r = encode_record(numbered_work());
  EXPECT_EQ(r[0], 0x00);  // 1.0f = 0x3F800000, lowest byte first
  EXPECT_EQ(r[3], 0x3F);
  for (std::size_t i = 0; i < values_per_record; ++i) {
    const std::uint32_t expected =
        (i == 15 || i == 23) ? 0x7FC00000u : std::bit_cast<std::uint32_t>(float(i + 1));
    EXPECT_EQ(word_at(r, i), expected) << "value " << i;
  }
}

TEST(TraceFormat, TextLinesGiveBackEveryValueExactly) {
  const TriangleWork work = numbered_work();
  TriangleWork odd = work;
  odd.screen[1].sx = 169.600006f;
  odd.camera[2].cz = -0.0f;
  odd.sample[1].v = 1e-40f;  // subnormal
  odd.sample[1].w = -std::numeric_limits<float>::infinity();
  // Nine significant digits give back every binary32 value; this one needs all nine.
  odd.sample[2].u = std::bit_cast<float>(0x4120000Bu);  // 10.0000105, and 10.00001 at %.8g
  char eight[32];
  std::snprintf(eight, sizeof eight, "%.8g", double(odd.sample[2].u));
  ASSERT_NE(std::strtof(eight, nullptr), odd.sample[2].u) << "a value that needs nine digits";

#if defined(__wasi__)
  // WASI has no temporary files: a file in the directory the embedder hands over.
  std::FILE* file = std::fopen("trace_test.txt", "w+");
  std::remove("trace_test.txt");
#else
  std::FILE* file = std::tmpfile();
#endif
  ASSERT_NE(file, nullptr);
  write_text_record(file, 7, 1999, odd);
  std::rewind(file);
  char line[1024] = {};
  ASSERT_NE(std::fgets(line, sizeof line, file), nullptr);
  std::fclose(file);

  char* cursor = line;
  EXPECT_EQ(std::strtol(cursor, &cursor, 10), 7);
  EXPECT_EQ(std::strtol(cursor, &cursor, 10), 1999);
  const Values want = record_values(odd);
  for (std::size_t i = 0; i < values_per_record; ++i) {
    const float got = std::strtof(cursor, &cursor);
    EXPECT_EQ(canonical_bits(got), canonical_bits(want[i])) << "value " << i;
  }
  EXPECT_STREQ(cursor, "\n");
}

TEST(TraceFormat, StopsAfterTheFirstFrameWithAFailedWrite) {
  auto load = std::make_unique<Workload>();
  for (const bool text : {false, true}) {
#if defined(__wasi__)
    // WASI has no full device: a stream open for reading only refuses every write too.
    std::fclose(std::fopen("trace_test.full", "w"));
    std::FILE* full = std::fopen("trace_test.full", "r");
    std::remove("trace_test.full");
#else
    std::FILE* full = std::fopen("/dev/full", "w");
#endif
    ASSERT_NE(full, nullptr);
    char buffer[4096];  // smaller than one frame's trace, so frame 0 already fails
    std::setvbuf(full, buffer, _IOFBF, sizeof buffer);
    EXPECT_EQ(write_trace(*load, full, 10, frame_count, text), 11) << "text: " << text;
    std::fclose(full);
  }
}

TEST(TraceOptions, FrameRangesFromZeroToTheFrameCount) {
  for (const testing::FrameRangeCase& c : testing::frame_range_cases) {
    const std::optional<FrameRange> got = parse_frame_range(c.text);
    ASSERT_EQ(got.has_value(), c.range.has_value()) << "'" << c.text << "'";
    if (got) {
      EXPECT_EQ(got->first, c.range->first) << c.text;
      EXPECT_EQ(got->end, c.range->end) << c.text;
    }
  }
}

}  // namespace
}  // namespace trivelox::trace
