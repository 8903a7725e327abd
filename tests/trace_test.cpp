// Test label: target
#include "tools/trace.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame_range_cases.h"
#include "output_capture.h"
#include "tools/tool_output.h"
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

std::uint32_t word_at(const EncodedRecord& r, std::size_t i) {
  return std::uint32_t(r[4 * i]) | std::uint32_t(r[4 * i + 1]) << 8 |
         std::uint32_t(r[4 * i + 2]) << 16 | std::uint32_t(r[4 * i + 3]) << 24;
}

TEST(TraceFormat, RecordIsTwentyFourLittleEndianValuesInTraceOrderWithOneNaN) {
  const EncodedRecord r = encode_record(numbered_work());
  EXPECT_EQ(r[0], 0x00);  // 1.0f = 0x3F800000, lowest byte first
  EXPECT_EQ(r[3], 0x3F);
  for (std::size_t i = 0; i < values_per_record; ++i) {
    const std::uint32_t expected =
        (i == 15 || i == 23) ? 0x7FC00000u : std::bit_cast<std::uint32_t>(float(i + 1));
    EXPECT_EQ(word_at(r, i), expected) << "value " << i;
  }
}

TEST(TraceFormat, EveryNaNIsTheOneQuietNaNAndEveryOtherValueKeepsItsBits) {
  struct Case {
    std::uint32_t bits;
    std::uint32_t written;
  };
  const Case cases[] = {
      {0x7F800000u, 0x7F800000u},  // +infinity
      {0xFF800000u, 0xFF800000u},  // -infinity
      {0x7F7FFFFFu, 0x7F7FFFFFu},  // the largest finite value
      {0x80000000u, 0x80000000u},  // -0
      {0x00000001u, 0x00000001u},  // the smallest subnormal
      {0x7F800001u, 0x7FC00000u},  // signalling NaNs, quiet ones, of either sign
      {0xFF800001u, 0x7FC00000u}, {0xFFC00000u, 0x7FC00000u}, {0x7FFFFFFFu, 0x7FC00000u},
  };
  for (const Case& c : cases) {
    TriangleWork work = numbered_work();
    const float value = std::bit_cast<float>(c.bits);
    work.screen[0].sx = value;  // the first value
    work.camera[2].cy = value;  // one in the middle
    work.sample[2].w = value;   // the last
    const EncodedRecord r = encode_record(work);
    for (const std::size_t at : {std::size_t(0), std::size_t(13), values_per_record - 1}) {
      EXPECT_EQ(word_at(r, at), c.written) << std::hex << c.bits << " at value " << std::dec << at;
    }
    EXPECT_EQ(word_at(r, 1), std::bit_cast<std::uint32_t>(2.0f)) << "its neighbours unchanged";
    EXPECT_EQ(word_at(r, 14), std::bit_cast<std::uint32_t>(15.0f));
    // A word at a time, as a big-endian machine encodes every record, and the bits the bench's
    // self-check compares: the same.
    EncodedRecord one = {};
    std::memcpy(one.data(), &value, 4);
    encode_words(one.data(), one.data() + 4);
    EXPECT_EQ(word_at(one, 0), c.written) << std::hex << c.bits << " a word at a time";
    EXPECT_EQ(canonical_bits(value), c.written) << std::hex << c.bits << " as the bench compares";
  }
  // Infinities of both signs in one record, and a NaN beside them.
  TriangleWork work = numbered_work();
  work.screen[0].sx = std::numeric_limits<float>::infinity();
  work.camera[2].cy = -std::numeric_limits<float>::infinity();
  for (const float last : {24.0f, std::numeric_limits<float>::quiet_NaN()}) {
    work.sample[2].w = last;
    const EncodedRecord r = encode_record(work);
    EXPECT_EQ(word_at(r, 0), 0x7F800000u);
    EXPECT_EQ(word_at(r, 13), 0xFF800000u);
    EXPECT_EQ(word_at(r, 23), std::isnan(last) ? 0x7FC00000u : 0x41C00000u);
  }
}

// A frame's passes leave their values in its records, which are encoded where they lie: each
// record as encode_record writes it on its own, whatever its neighbours hold.
TEST(TraceFormat, FrameRecordsEncodeEveryRecordWhereItLies) {
  constexpr int count = 3;
  FrameRecords frame(count);
  EncodedRecord* const records = frame.records();
  EncodedRecord want[count];
  for (int t = 0; t < count; ++t) {
    TriangleWork work = numbered_work();
    work.camera[0].cz = -std::numeric_limits<float>::infinity();
    work.camera[t].cx = std::bit_cast<float>(0xFFFFFFFFu - unsigned(t));  // NaNs of other payloads
    work.sample[1].v = float(100 + t);
    FrameRecords::place(records, t) = work;
    want[t] = encode_record(work);
  }
  ASSERT_EQ(frame.size(), sizeof want);
  const unsigned char* got = frame.encode();
  for (int t = 0; t < count; ++t) {
    for (std::size_t i = 0; i < values_per_record; ++i) {
      EXPECT_EQ(decode_bits(got + t * sizeof(EncodedRecord), i), decode_bits(want[t].data(), i))
          << "record " << t << ", value " << i;
    }
  }
  EXPECT_EQ(decode_bits(got + sizeof(EncodedRecord), 9), canonical_nan);
  EXPECT_EQ(decode_bits(got + 2 * sizeof(EncodedRecord), 19), std::bit_cast<std::uint32_t>(102.0f));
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

  testing::captured_output.clear();
  tools::Output out(true, testing::capture_output);
  write_text_record(out, 7, 1999, odd);
  ASSERT_TRUE(out.flush());
  const std::string line = testing::captured_output;

  char* cursor = const_cast<char*>(line.c_str());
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
    tools::Output full(text, testing::refuse_output);
    EXPECT_EQ(write_trace(*load, full, 10, frame_count, text), 11) << "text: " << text;
    EXPECT_EQ(full.cause(), ENOSPC);
  }
}

// Takes the first delivery and refuses every later one, as a device that fills up does.
int deliveries = 0;
int full_after_first(const char* bytes, std::size_t size, bool text) noexcept {
  return ++deliveries == 1 ? testing::capture_output(bytes, size, text) : ENOSPC;
}

TEST(TraceFormat, HandsOnEachFrameWholeSoThatAStopLeavesWholeFrames) {
  auto load = std::make_unique<Workload>();
  deliveries = 0;
  testing::captured_output.clear();
  tools::Output out(false, full_after_first);
  EXPECT_EQ(write_trace(*load, out, 4, 9, false), 6) << "stops after frame 5, the second";
  EXPECT_EQ(deliveries, 2);
  EXPECT_EQ(testing::captured_output.size(), std::size_t(triangle_count) * bytes_per_record)
      << "frame 4 whole, nothing of frame 5";
}

// Refuses the first delivery and takes every later one, as a destination that recovers does.
int refused_first(const char* bytes, std::size_t size, bool text) noexcept {
  return ++deliveries == 1 ? EIO : testing::capture_output(bytes, size, text);
}

// A failure is kept: what follows it would leave a hole in the output, so none of it goes out,
// and every later flush still tells of the failure and its cause.
TEST(TraceFormat, OutputAfterAFailureIsNotDeliveredAndTheFailureStays) {
  deliveries = 0;
  testing::captured_output.clear();
  tools::Output out(true, refused_first);
  out.append("lost\n");
  EXPECT_FALSE(out.flush());
  for (int later = 0; later < 2; ++later) {
    out.append("after\n");
    EXPECT_FALSE(out.flush()) << "flush " << later + 2;
    EXPECT_EQ(out.cause(), EIO);
  }
  EXPECT_EQ(deliveries, 1);
  EXPECT_EQ(testing::captured_output, "");
}

// Formatted text of any length is gathered whole: shorter and longer than the formatting buffer,
// and exactly as long.
TEST(TraceFormat, FormattedTextOfEveryLengthIsGatheredWhole) {
  for (const std::size_t length : {0u, 1u, 510u, 511u, 512u, 513u, 5000u}) {
    std::string text(length, 'x');
    for (std::size_t i = 0; i < length; ++i) {
      text[i] = char('a' + i % 26);
    }
    testing::captured_output.clear();
    tools::Output out(true, testing::capture_output);
    out.printf("%s", text.c_str());
    ASSERT_TRUE(out.flush());
    EXPECT_EQ(testing::captured_output, text) << length << " bytes";
  }
}

// The trace in pieces smaller than a frame (as DOS writes it) is the trace of whole frames, byte
// for byte: pieces that divide the frame and pieces that leave a short last one, one record each
// too.
TEST(TraceFormat, PiecesOfAFrameGiveTheWholeFramesBytes) {
  auto load = std::make_unique<Workload>();
  testing::captured_output.clear();
  tools::Output whole(false, testing::capture_output);
  ASSERT_EQ(write_trace(*load, whole, 7, 9, false), 9);
  const std::string want = testing::captured_output;
  ASSERT_EQ(want.size(), 2 * std::size_t(triangle_count) * bytes_per_record);
  for (const std::size_t room : {1u, 7u, 500u, 512u, 1999u}) {
    std::vector<EncodedRecord> records(room);
    testing::captured_output.clear();
    tools::Output out(false, testing::capture_output);
    prepare_workload(*load);
    EXPECT_EQ(write_binary_trace(*load, out, records.data(), room, 7, 9), 9) << room;
    EXPECT_TRUE(out.flush());
    EXPECT_TRUE(testing::captured_output == want) << "pieces of " << room << " records";
  }
}

// A piece refused in the middle of a frame stops the trace after that frame, the failure kept:
// the pieces before it stand, nothing after it goes out.
int pieces_taken = 0;
int refuse_third_piece(const char* bytes, std::size_t size, bool text) noexcept {
  return ++pieces_taken == 3 ? ENOSPC : testing::capture_output(bytes, size, text);
}

TEST(TraceFormat, ARefusedPieceStopsTheTraceAfterItsFrame) {
  auto load = std::make_unique<Workload>();
  prepare_workload(*load);
  std::vector<EncodedRecord> records(800);  // pieces of 800, 800, 400 records: a frame is three
  pieces_taken = 0;
  testing::captured_output.clear();
  tools::Output out(false, refuse_third_piece);
  EXPECT_EQ(write_binary_trace(*load, out, records.data(), records.size(), 0, 5), 1);
  EXPECT_EQ(out.cause(), ENOSPC);
  EXPECT_EQ(pieces_taken, 3) << "nothing offered after the refusal";
  EXPECT_EQ(testing::captured_output.size(), 1600 * bytes_per_record);
}

// The output of a host without a heap: whatever fits its buffer goes out as it was gathered, in
// one delivery; a text that does not fit fails the output (nothing of it goes out) rather than
// being cut.
TEST(TraceFormat, AFixedOutputDeliversWhatFitsAndFailsOnWhatDoesNot) {
  const struct {
    std::size_t appended, printed;
    bool fits;
  } cases[] = {{0, 0, true},   {10, 6, true},  {0, 16, true},  {16, 0, true},
               {10, 7, false}, {17, 0, false}, {0, 17, false}, {16, 1, false}};
  for (const auto& c : cases) {
    deliveries = 0;
    testing::captured_output.clear();
    const auto count = [](const char* bytes, std::size_t size, bool text) noexcept {
      ++deliveries;
      return testing::capture_output(bytes, size, text);
    };
    tools::FixedOutput<16> out(true, count);
    const std::string appended(c.appended, 'a'), printed(c.printed, 'p');
    out.append(appended);
    out.printf("%s", printed.c_str());
    const std::string where = std::to_string(c.appended) + " + " + std::to_string(c.printed);
    EXPECT_EQ(out.flush(), c.fits) << where;
    EXPECT_EQ(out.cause(), c.fits ? 0 : EMSGSIZE) << where;
    EXPECT_EQ(testing::captured_output, c.fits ? appended + printed : "") << where;
    EXPECT_EQ(deliveries, c.fits && c.appended + c.printed > 0 ? 1 : 0) << where;
  }
  // Bytes from a buffer of their own go out after what was gathered, however many.
  testing::captured_output.clear();
  tools::FixedOutput<16> out(false, testing::capture_output);
  out.append("head");
  const std::string bytes(100, 'b');
  EXPECT_TRUE(out.write(bytes.data(), bytes.size()));
  EXPECT_EQ(testing::captured_output, "head" + bytes);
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

namespace trivelox::tools {
namespace {

// Each host's spellings of the options: as they are everywhere; in upper case (never mixed) and
// "/?" for help where the host takes them (DOS), and nowhere else.
TEST(ToolOptions, EachHostTakesItsOwnSpellings) {
  platform::ToolConventions hosted = platform::tool_conventions();
  hosted.upper_case_options = false;
  hosted.slash_help = false;
  platform::ToolConventions dos = hosted;
  dos.upper_case_options = true;
  dos.slash_help = true;
  const struct {
    const char* arg;
    const char* name;
    bool hosted, dos;
  } cases[] = {
      {"--frames", "--frames", true, true},        {"--FRAMES", "--frames", false, true},
      {"--Frames", "--frames", false, false},      {"--frame", "--frames", false, false},
      {"--framesx", "--frames", false, false},     {"--frames=0:1", "--frames=", true, true},
      {"--FRAMES=0:1", "--frames=", false, true},  {"--FRAMES", "--frames=", false, false},
      {"--Frames=0:1", "--frames=", false, false}, {"--frames=", "--frames=", true, true},
      {"--VERSION", "--version", false, true},     {"", "--version", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_option(c.arg, c.name, hosted), c.hosted) << c.arg << " as " << c.name;
    EXPECT_EQ(is_option(c.arg, c.name, dos), c.dos) << c.arg << " as " << c.name << " on DOS";
  }
  const struct {
    const char* arg;
    bool hosted, dos;
  } help[] = {{"--help", true, true},   {"-h", true, true},      {"--HELP", false, true},
              {"-H", false, true},      {"/?", false, true},     {"/H", false, false},
              {"--Help", false, false}, {"-help", false, false}, {"/", false, false}};
  for (const auto& c : help) {
    EXPECT_EQ(asks_for_help(c.arg, hosted), c.hosted) << c.arg;
    EXPECT_EQ(asks_for_help(c.arg, dos), c.dos) << c.arg << " on DOS";
  }
}

}  // namespace
}  // namespace trivelox::tools
