// The DOS port's own code (platform/dos/dos.h) built for the build machine, each interrupt 21h
// call answered by a scripted DOS: writes in pieces and the ones DOS takes only part of, the
// output that stays lost after a failed write, the console told from a redirection, and the
// steady count across midnight; the timer's readings as a fine count, and its steady count.
// Test label: port
#include "platform/dos/dos.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver/host.h"
#include "driver/tick_clock.h"

namespace trivelox::dos {
namespace {

// What DOS does with one function 40h call: takes `taken` bytes (all of them where it is
// `all`), or refuses the call (carry set, AX the error).
struct WriteAnswer {
  static constexpr std::uint32_t all = 0xFFFFFFFF;
  std::uint32_t taken = all;
  bool refused = false;
};
constexpr WriteAnswer takes_all{};
constexpr WriteAnswer takes(std::uint32_t bytes) {
  return {bytes, false};
}
constexpr WriteAnswer refused{0, true};

struct Registers {
  std::uint32_t eax, ebx, ecx, edx;
  std::uint16_t ds;
};

// The time of day as function 2Ch gives it.
struct Clock {
  std::uint32_t hour, minute, second, hundredths;
};

// A DOS whose answers the test gives. Function 40h takes the bytes it is given from `source` (the
// only memory the writes may read), function 2Ch reads `times` in turn, and function 4400h gives
// `device_information`, or fails for a handle DOS has not open. Any other call fails the test.
struct ScriptedDos {
  explicit ScriptedDos(std::string_view bytes = {}) : source(bytes) {}

  std::string_view source;
  std::vector<WriteAnswer> writes;  // in turn; past their end every write takes all
  std::vector<Clock> times;
  std::uint16_t device_information = 0;
  bool handle_open = true;

  std::vector<Registers> calls;  // each call's registers going in
  std::string written;           // the bytes the writes took, in order
  std::size_t next_write = 0, next_time = 0;

  void answer(Link& link) {
    calls.push_back({link.eax, link.ebx, link.ecx, link.edx, link.ds});
    link.flags &= ~carry_flag;
    switch (link.eax & 0xFFFF) {
      case 0x4000:
        take(link);
        break;
      case 0x2C00: {
        ASSERT_LT(next_time, times.size()) << "a reading of the clock past the script";
        const Clock& t = times[next_time++];
        link.ecx = t.hour << 8 | t.minute;
        link.edx = t.second << 8 | t.hundredths;
        break;
      }
      case 0x4400:
        if (!handle_open) {
          link.flags |= carry_flag;
          link.eax = 6;  // invalid handle; DX as it was
        } else {
          link.edx = device_information;
        }
        break;
      default:
        ADD_FAILURE() << "DOS function " << std::hex << link.eax;
    }
  }

  // The real-mode address DS:DX is the flat one modulo 1 MiB (the writes' memory lies below it on
  // DOS): the test's source is found by its offset from the source's start.
  void take(Link& link) {
    const std::uint32_t size = link.ecx & 0xFFFF;
    EXPECT_EQ(link.ecx, size);
    EXPECT_LE((link.edx & 0xFFFF) + size, 0x10000u) << "a piece past its segment's end";
    const std::uint32_t flat = (std::uint32_t(link.ds) << 4) + (link.edx & 0xFFFF);
    const std::uint32_t base = std::uint32_t(reinterpret_cast<std::uintptr_t>(source.data()));
    const std::size_t at = (flat - base) & 0xFFFFF;
    ASSERT_LE(at + size, source.size()) << "a write from outside its bytes";
    const WriteAnswer answer = next_write < writes.size() ? writes[next_write] : takes_all;
    ++next_write;
    if (answer.refused) {
      link.flags |= carry_flag;
      link.eax = 5;  // access denied
      return;
    }
    const std::uint32_t taken = answer.taken < size ? answer.taken : size;
    written.append(source.substr(at, taken));
    link.eax = taken;  // AX; the high half as it went in, 0
  }
};

struct ScriptedCall {
  ScriptedDos* dos;
  void operator()(Link& link) const { dos->answer(link); }
};

static_assert(Host<BasicHost<ScriptedCall>>);

// Bytes that differ from piece to piece, so that a piece written twice or skipped shows.
std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = char(i * 7 + i / 251);
  }
  return bytes;
}

struct WriteCase {
  const char* name;
  std::size_t size;
  std::vector<WriteAnswer> answers;
  bool delivered;
  std::vector<std::uint32_t> pieces;  // the sizes asked for, in order
};

TEST(DosWrite, TakesEveryPieceWholeOrFails) {
  const std::vector<WriteCase> cases = {
      {"nothing to write", 0, {}, true, {}},
      {"one piece", 96, {}, true, {96}},
      {"the largest piece", 0xFF00, {}, true, {0xFF00}},
      {"three pieces", 0x20000, {}, true, {0xFF00, 0xFF00, 0x200}},
      {"a full disk takes part of the only piece", 96, {takes(40)}, false, {96}},
      {"a full disk takes none", 96, {takes(0)}, false, {96}},
      {"a full disk takes part of the first piece", 0x20000, {takes(0xFEFF)}, false, {0xFF00}},
      {"a full disk takes part of the last piece",
       0x20000,
       {takes_all, takes_all, takes(0x1FF)},
       false,
       {0xFF00, 0xFF00, 0x200}},
      {"refused", 96, {refused}, false, {96}},
      {"the second piece refused", 0x20000, {takes_all, refused}, false, {0xFF00, 0xFF00}},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = pattern(c.size);
    ScriptedDos dos{bytes};
    dos.writes = c.answers;
    Link link{};
    EXPECT_EQ(write(link, 1, bytes.data(), bytes.size(), ScriptedCall{&dos}), c.delivered);
    std::vector<std::uint32_t> pieces;
    for (const Registers& call : dos.calls) {
      EXPECT_EQ(call.eax, 0x4000u);
      EXPECT_EQ(call.ebx, 1u);
      pieces.push_back(call.ecx);
    }
    EXPECT_EQ(pieces, c.pieces);
    if (c.delivered) {
      EXPECT_TRUE(dos.written == bytes) << "the bytes DOS took differ from those written";
    }
  }
}

// The trace's output: a failed write is not hidden by the ones after it, which are not even
// made (the file would have a gap).
struct OutputCase {
  const char* name;
  std::vector<WriteAnswer> answers;  // one for each write of 96 bytes
  std::vector<bool> delivered;       // after each
  std::size_t dos_calls;
};

TEST(DosHandleOutput, StaysLostAfterAFailedWrite) {
  const std::vector<OutputCase> cases = {
      {"every write taken", {takes_all, takes_all, takes_all}, {true, true, true}, 3},
      {"refused, then taken", {refused, takes_all}, {false, false}, 1},
      {"a full disk, then room again", {takes(50), takes_all, takes_all}, {false, false, false}, 1},
      {"taken, refused, taken", {takes_all, refused, takes_all}, {true, false, false}, 2},
      {"taken, none taken, taken", {takes_all, takes(0), takes_all}, {true, false, false}, 2},
  };
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = pattern(96 * c.answers.size());
    ScriptedDos dos{bytes};
    dos.writes = c.answers;
    Link link{};
    BasicHandleOutput<ScriptedCall> out(link, 1, ScriptedCall{&dos});
    for (std::size_t i = 0; i < c.answers.size(); ++i) {
      EXPECT_EQ(out.write(bytes.data() + 96 * i, 96), c.delivered[i]) << "write " << i;
    }
    EXPECT_EQ(out.delivered(), c.delivered.back());
    EXPECT_EQ(dos.calls.size(), c.dos_calls);
    for (const Registers& call : dos.calls) {
      EXPECT_EQ(call.ebx, 1u);
    }
  }
}

// The benchmark's console is standard error, whatever DOS makes of the write.
TEST(DosHost, WritesTheConsoleOnStandardError) {
  const std::string bytes = pattern(0x10000);
  ScriptedDos dos{bytes};
  dos.writes = {refused, takes_all};
  Link link{};
  BasicHost<ScriptedCall> host(link, ScriptedCall{&dos});
  host.write_console(bytes.data(), 100);
  host.write_console(bytes.data() + 100, bytes.size() - 100);
  ASSERT_EQ(dos.calls.size(), 3u);
  for (const Registers& call : dos.calls) {
    EXPECT_EQ(call.ebx, 2u);
  }
  EXPECT_TRUE(dos.written == bytes.substr(100)) << "the bytes DOS took differ from those written";
}

// Function 4400h's device information word for a handle, by what the handle is open on.
struct DeviceCase {
  const char* name;
  std::uint16_t information;
  bool console;
};

TEST(DosIsConsole, OnlyTheConsoleDevice) {
  const DeviceCase cases[] = {
      {"a file on A:", 0x0000, false},
      {"a file on B:", 0x0001, false},
      {"a file on C: (TVTRACE > T.BIN at a C:\\ prompt)", 0x0002, false},
      {"a file on D:, not yet written", 0x0043, false},
      {"a file on Z:, written", 0x0019, false},
      {"CON", 0x80D3, true},
      {"CON in binary mode", 0x80F3, true},
      {"a console device for output only", 0x8082, true},
      {"a console device for input only", 0x8081, true},
      {"NUL", 0x8084, false},
      {"CLOCK$", 0xC088, false},
      {"PRN", 0xA8C0, false},
      {"AUX", 0x80C0, false},
  };
  for (const DeviceCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_console_device(c.information), c.console);
    ScriptedDos dos;
    dos.device_information = c.information;
    Link link{};
    EXPECT_EQ(is_console(link, 1, ScriptedCall{&dos}), c.console);
    ASSERT_EQ(dos.calls.size(), 1u);
    EXPECT_EQ(dos.calls[0].eax, 0x4400u);
    EXPECT_EQ(dos.calls[0].ebx, 1u);
  }
}

// A handle DOS has not open (function 4400h fails, DX as an earlier call left it) is no console.
TEST(DosIsConsole, NotAHandleThatIsNotOpen) {
  ScriptedDos dos;
  dos.handle_open = false;
  Link link{};
  link.edx = 0x80D3;
  EXPECT_FALSE(is_console(link, 1, ScriptedCall{&dos}));
}

// Function 2Ch: CH the hour, CL the minute, DH the second, DL the hundredths.
TEST(DosHost, TimeOfDayFromItsRegisters) {
  ScriptedDos dos;
  dos.times = {{23, 59, 58, 97}, {0, 0, 0, 0}, {7, 8, 9, 10}};
  Link link{};
  BasicHost<ScriptedCall> host(link, ScriptedCall{&dos});
  EXPECT_EQ(host.hundredths_of_day(), ((23u * 60 + 59) * 60 + 58) * 100 + 97);
  EXPECT_EQ(host.hundredths_of_day(), 0u);
  EXPECT_EQ(host.hundredths_of_day(), ((7u * 60 + 8) * 60 + 9) * 100 + 10);
  for (const Registers& call : dos.calls) {
    EXPECT_EQ(call.eax & 0xFFFF, 0x2C00u);
  }
}

// The steady count goes on through midnight, from reading to reading, never back.
struct CountCase {
  const char* name;
  std::vector<Clock> times;
  std::vector<std::uint64_t> steps;  // from each reading to the next
};

TEST(DosHost, SteadyCountAcrossMidnight) {
  const std::vector<CountCase> cases = {
      {"within a day", {{12, 0, 0, 0}, {12, 0, 0, 5}, {12, 0, 0, 5}, {12, 1, 0, 0}}, {5, 0, 5995}},
      {"up to midnight and past it",
       {{23, 59, 59, 90}, {23, 59, 59, 99}, {0, 0, 0, 0}, {0, 0, 0, 5}, {0, 0, 1, 0}},
       {9, 1, 5, 95}},
      {"over midnight at one step", {{23, 59, 59, 95}, {0, 0, 0, 3}}, {8}},
      {"from midnight itself", {{0, 0, 0, 0}, {0, 0, 0, 1}}, {1}},
      {"a run of days, read every 8 hours",
       {{20, 0, 0, 0}, {4, 0, 0, 0}, {12, 0, 0, 0}, {20, 0, 0, 0}, {4, 0, 0, 0}},
       {2880000, 2880000, 2880000, 2880000}},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDos dos;
    dos.times = c.times;
    Link link{};
    BasicHost<ScriptedCall> host(link, ScriptedCall{&dos});
    std::vector<std::uint64_t> steps;
    std::uint64_t last = host.steady_count();
    for (std::size_t i = 1; i < c.times.size(); ++i) {
      const std::uint64_t now = host.steady_count();
      steps.push_back(now - last);
      last = now;
    }
    EXPECT_EQ(steps, c.steps);
  }
  EXPECT_EQ(BasicHost<ScriptedCall>::steady_per_second(), ticks_per_second);
}

// A timer reading as counts since midnight: the BIOS's ticks, then the count gone within the tick,
// with a waiting interrupt's tick only where it came before the latch.
TEST(DosTimer, AReadingCountsTheTicksAndTheCountGone) {
  struct ReadingCase {
    const char* name;
    TimerReading reading;
    std::uint64_t counts;
  };
  constexpr std::uint64_t tick = 0x10000;
  const ReadingCase cases[] = {
      {"a tick just begun (65536 reads as 0)", {7, 0, false}, 7 * tick},
      {"one count gone", {7, 0xFFFF, false}, 7 * tick + 1},
      {"the tick's last count", {7, 1, false}, 7 * tick + 0xFFFF},
      {"a waiting tick raised before the latch", {7, 0xFFF0, true}, 8 * tick + 0x10},
      {"a waiting tick raised after the latch", {7, 3, true}, 7 * tick + 0xFFFD},
      {"waiting, just under half a tick gone", {7, 0x8001, true}, 8 * tick + 0x7FFF},
      {"waiting, half a tick gone", {7, 0x8000, true}, 7 * tick + 0x8000},
      {"the day's last tick", {0x1800AF, 2, false}, 0x1800AF * tick + 0xFFFE},
      {"midnight's tick still waiting", {0x1800AF, 0xFF00, true}, 0x100},
  };
  for (const ReadingCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(timer_counts_since_midnight(c.reading), c.counts);
  }
  EXPECT_DOUBLE_EQ(timer_hertz, 1193181.6666666667);
}

// A timer whose readings the test gives, counting its starts and stops.
struct ScriptedTimer {
  std::vector<TimerReading>* readings;
  std::size_t* next;
  int* starts;
  int* stops;
  void start() { ++*starts; }
  void stop() { ++*stops; }
  TimerReading read() {
    EXPECT_LT(*next, readings->size()) << "a reading past the script";
    return *next < readings->size() ? (*readings)[(*next)++] : TimerReading{};
  }
};

// The fine clock's steady count: from its start, on through midnight, and a reading a little
// behind the last taken for no time (not for a day), the count going on from the later one.
TEST(DosFineClock, CountsOnFromItsStartThroughMidnightNeverBack) {
  struct ClockCase {
    const char* name;
    std::vector<TimerReading> readings;  // the first at the start
    std::vector<std::uint64_t> counts;   // of each count() after it
  };
  const ClockCase cases[] = {
      {"within a tick and across ticks",
       {{100, 0xF000, false}, {100, 0xE000, false}, {102, 0xF000, false}},
       {0x1000, 0x20000}},
      {"across midnight",
       {{0x1800AF, 0x100, false}, {0, 0xFF00, false}, {0x1800AF, 0xFF00, true}},
       {0x200, 0x200}},
      {"a reading behind the last, then one past it",
       {{100, 0x8000, false}, {100, 0x8010, false}, {99, 0x1000, false}, {100, 0x7000, false}},
       {0, 0, 0x1000}},
      {"a day less two ticks is still counted",
       {{0, 0, false}, {0x1800B0 - 2, 0, false}},
       {(0x1800B0 - 2) * std::uint64_t(0x10000)}},
  };
  for (const ClockCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TimerReading> readings = c.readings;
    std::size_t next = 0;
    int starts = 0;
    int stops = 0;
    BasicFineClock<ScriptedTimer> clock(ScriptedTimer{&readings, &next, &starts, &stops});
    clock.start();
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(next, 1u) << "the start reads the timer once, after setting it";
    std::vector<std::uint64_t> counts;
    for (std::size_t i = 1; i < readings.size(); ++i) {
      counts.push_back(clock.count());
    }
    EXPECT_EQ(counts, c.counts);
    EXPECT_EQ(stops, 0);
    clock.stop();
    EXPECT_EQ(stops, 1);
  }
}

}  // namespace
}  // namespace trivelox::dos
