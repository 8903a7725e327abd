// A porter's known-good values: a trace written elsewhere (trivelox-verify --against FILE),
// recognised or refused, and the first value of a differing frame beside its known-good one; and
// the progress a terminal shows meanwhile.
// Test label: port
#include "tools/reference_trace.h"

#include <gtest/gtest.h>
#if !defined(_WIN32) && !defined(__wasi__)
#include <sys/stat.h>
#endif
#if defined(__linux__)
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "affinity.h"
#include "child_process.h"
#include "driver/trace_record.h"
#include "platform/exit_status.h"
#include "platform/printable.h"
#include "tools/output.h"
#include "tools/trace.h"
#include "tools/verify.h"
#include "tools/verify_progress.h"

namespace trivelox::verify {
namespace {

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A path in the temporary folder that no other test process uses.
std::string temporary_path(const std::string& name) {
  static const std::string tag = std::to_string(std::random_device{}());
  return ::testing::TempDir() + "trivelox_" + tag + "_" + name;
}

// Where trace_file writes the trace.
std::FILE* trace_destination = nullptr;
int write_to_trace_file(const char* bytes, std::size_t size, bool) noexcept {
  return std::fwrite(bytes, 1, size, trace_destination) == size ? 0 : EIO;
}

// Writes frames [first, end) of the trace to `path` (which may be a FIFO), as trivelox-trace
// writes them, then `extra`.
void write_trace_file(const std::string& path, int first, int end, bool text = false,
                      const std::string& extra = "") {
  trace_destination = std::fopen(path.c_str(), "wb");
  ASSERT_NE(trace_destination, nullptr) << path;
  auto load = std::make_unique<Workload>();
  tools::Output out(false, write_to_trace_file);
  trace::write_trace(*load, out, first, end, text);
  std::fwrite(extra.data(), 1, extra.size(), trace_destination);
  std::fclose(trace_destination);
}

// A file holding frames [first, end) of the trace, then `extra`.
std::string trace_file(const std::string& name, int first, int end, bool text = false,
                       const std::string& extra = "") {
  const std::string path = temporary_path(name);
  write_trace_file(path, first, end, text, extra);
  return path;
}

// A file named by UTF-8 text (on Windows by its wide name), as the standard library makes it.
std::filesystem::path utf8_path(const std::string& name) {
  return std::u8string(name.begin(), name.end());
}

std::string file_of(const std::string& name, const std::string& bytes) {
  const std::string path = temporary_path(name);
  std::ofstream(utf8_path(path), std::ios::binary) << bytes;
  return path;
}

#if defined(__linux__)
// The bytes of frames [first, end) of the trace, as trivelox-trace writes them.
std::string trace_bytes(int first, int end) {
  const std::string path = trace_file("bytes.trace", first, end);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::remove(path.c_str());
  return bytes;
}

// A pipe whose writer, on a thread of its own, hands its bytes over in pieces the test chooses,
// each one held back until the reader has taken every byte written before it: a read of the pipe
// ends where each piece ends, whatever the machine's pace. The reader opens it by name, as a
// shell's process substitution names one (/dev/fd/N). This process keeps its read end open until
// the writer is done, so no write meets a pipe without a reader, and a reader that stops early
// leaves the writer to end when the test is done with it (finish), not to wait for ever.
class HeldPipeWriter {
 public:
  // `ends`: where each piece but the last ends, in increasing order; the last ends with `bytes`.
  HeldPipeWriter(std::string bytes, std::vector<std::size_t> ends) {
    int ends_of_pipe[2];
    if (pipe(ends_of_pipe) != 0) {
      return;
    }
    read_end_ = ends_of_pipe[0];
    write_end_ = ends_of_pipe[1];
    fcntl(write_end_, F_SETFL, fcntl(write_end_, F_GETFL) | O_NONBLOCK);
    ends.push_back(bytes.size());
    writer_ = std::thread([this, bytes = std::move(bytes), ends = std::move(ends)] {
      std::size_t at = 0;
      for (const std::size_t end : ends) {
        while (!stop_ && !all_taken()) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        while (!stop_ && at < end) {
          const ssize_t n = write(write_end_, bytes.data() + at, end - at);
          if (n > 0) {
            at += std::size_t(n);
          } else if (n < 0 && errno != EAGAIN) {
            break;
          } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }
      }
      close(write_end_);  // the end of the stream
    });
  }
  HeldPipeWriter(const HeldPipeWriter&) = delete;
  HeldPipeWriter& operator=(const HeldPipeWriter&) = delete;
  ~HeldPipeWriter() { finish(); }

  // The name the reader opens; "" when no pipe could be made.
  std::string path() const { return read_end_ < 0 ? "" : "/dev/fd/" + std::to_string(read_end_); }

  // Ends the writer, written all or not, and closes the pipe.
  void finish() {
    stop_ = true;
    if (writer_.joinable()) {
      writer_.join();
    }
    if (read_end_ >= 0) {
      close(read_end_);
      read_end_ = -1;
    }
  }

 private:
  bool all_taken() const {
    int waiting = 0;
    return ioctl(write_end_, FIONREAD, &waiting) == 0 && waiting == 0;
  }

  int read_end_ = -1;
  int write_end_ = -1;
  std::atomic<bool> stop_{false};
  std::thread writer_;
};
#endif

// One value one ulp off, as a wrong build would compute it; the values before it right.
struct PlantedFault {
  int frame, triangle;
  std::size_t byte;
  int value;
};
constexpr PlantedFault planted_faults[] = {
    {1234, 5, 95, 23}, {1235, 0, 0, 0}, {1235, 1999, 41, 10}};

auto planting(const PlantedFault& fault) {
  return [&fault](int f, int t, trace::EncodedRecord& r) {
    if (f == fault.frame && t == fault.triangle) {
      r[fault.byte] ^= 1;
    }
  };
}

// The verdict's differing frame, `fault.frame`, looked up in `reference`, the trace at `path`:
// its first differing value is the planted one, named with the file it came from.
void expect_planted_value_found(ReferenceTrace& reference, Workload& load,
                                const PlantedFault& fault, const std::string& path) {
  Findings findings;
  findings.verdict.first_differing_frame = fault.frame;
  find_known_good_value(reference, load, findings, planting(fault));
  EXPECT_EQ(findings.against_problem, "") << "frame " << fault.frame;
  ASSERT_TRUE(findings.difference) << "frame " << fault.frame;
  EXPECT_EQ(findings.difference->frame, fault.frame);
  EXPECT_EQ(findings.difference->triangle, fault.triangle);
  EXPECT_EQ(findings.difference->value, fault.value);
  EXPECT_EQ(findings.difference->source, path);
}

// The verdict's first differing frame is the one the file is read for.
TEST(ReferenceTrace, TheVerdictNamesThePlantedFrame) {
  auto load = std::make_unique<Workload>();
  for (const auto& fault : planted_faults) {
    const Verdict verdict = compare(hash_workload(*load, planting(fault)), known_frame_digests());
    EXPECT_EQ(verdict.first_differing_frame, fault.frame);
  }
}

// The values are read from the file's bytes as the trace writes them, little-endian on every
// processor.
// Test label: target (the processor's byte order)
TEST(ReferenceTrace, ATraceFromElsewhereGivesTheFirstDifferingValueAndItsKnownGoodOne) {
  const std::string path = trace_file("good.trace", 1234, 1236);
  ReferenceTrace reference;
  ASSERT_EQ(reference.open(path), "");
  EXPECT_EQ(reference.first_frame(), 1234);
  EXPECT_EQ(reference.end_frame(), 1236);

  auto load = std::make_unique<Workload>();
  for (const auto& fault : planted_faults) {
    const auto inspect = planting(fault);
    std::vector<unsigned char> good;
    ASSERT_EQ(reference.read_frame(fault.frame, good), "");
    const auto d = first_value_difference(*load, fault.frame, good, inspect);
    ASSERT_TRUE(d) << "frame " << fault.frame;
    EXPECT_EQ(d->frame, fault.frame);
    EXPECT_EQ(d->triangle, fault.triangle);
    EXPECT_EQ(d->value, fault.value);
    EXPECT_EQ(d->here ^ d->known_good, 1u << (8 * (fault.byte % 4))) << "only the planted bit";
    // The known-good value is the one this build computes without the fault.
    EXPECT_FALSE(
        first_value_difference(*load, fault.frame, good, [](int, int, trace::EncodedRecord&) {}));
  }
  std::remove(path.c_str());
}

// A file that is not a known-good trace is refused before the run, saying why.
TEST(ReferenceTrace, AMissingShortOrForeignFileIsRefusedWithItsReason) {
  const std::string frame(bytes_per_frame, '\0');
  const struct {
    const char* what;
    std::string path;
    const char* reason;
  } cases[] = {
      {"missing", temporary_path("none.trace"), "cannot open '"},
      {"empty", file_of("empty.trace", ""), " is 0 bytes, not a whole number of frames"},
      {"short", trace_file("short.trace", 0, 1, false, std::string(100, 'x')),
       " is 192100 bytes, not a whole number of frames of a binary trace (192000 bytes each)"},
      {"text", trace_file("text.trace", 0, 1, true), "not a whole number of frames"},
      {"zeros", file_of("zeros.trace", frame), "is not a known-good trace of this workload"},
      {"a folder", temporary_path("folder"), "' is a directory, not a binary trace"},
      {"past the last frame", trace_file("past.trace", 1999, 2000, false, frame),
       "' is 384000 bytes, 2 frames from frame 1999, but the workload ends at frame 1999"},
  };
  std::filesystem::create_directory(temporary_path("folder"));
  for (const auto& c : cases) {
    {
      ReferenceTrace reference;
      const std::string problem = reference.open(c.path);
      EXPECT_TRUE(contains(problem, c.reason)) << c.what << ": " << problem;
      EXPECT_TRUE(contains(problem, c.path)) << c.what << ": " << problem;
    }
    std::error_code error;
    std::filesystem::remove(c.path, error);
  }
}

// A size that does not fit 32 bits is not taken modulo 2^32: frame 0 and then 2^32 frames of
// holes is no trace of 1 frame. It needs a file system that takes a sparse file of 824 TB.
TEST(ReferenceTrace, ASizePast32BitsIsItsOwn) {
  const std::string made = trace_file("huge.trace", 0, 1);
  for (const std::string& folder : {::testing::TempDir(), std::string("/dev/shm/")}) {
    const std::string path = folder + "trivelox_huge_" + std::to_string(std::random_device{}());
    std::error_code error;
    std::filesystem::copy_file(made, path, error);
    std::filesystem::resize_file(path, (std::uintmax_t(1) << 32 | 1) * bytes_per_frame, error);
    if (!error) {
      ReferenceTrace reference;
      EXPECT_TRUE(contains(reference.open(path),
                           "4294967297 frames from frame 0, but the workload "
                           "ends at frame 1999"));
      std::filesystem::remove(path, error);
      std::filesystem::remove(made);
      return;
    }
    std::filesystem::remove(path, error);
  }
  std::filesystem::remove(made);
  GTEST_SKIP() << "no file system here takes a sparse file of 824 TB";
}

// A trace that cannot be sought in (a pipe, a FIFO, a process substitution) is read as it comes:
// its first frame before the run, then on to the frame asked for.
TEST(ReferenceTrace, APipeIsReadAsAStream) {
#if defined(_WIN32) || defined(__wasi__)
  GTEST_SKIP() << "this host has no FIFO to make";
#else
  for (const int asked : {5, 9}) {
    const std::string path = temporary_path("fifo" + std::to_string(asked));
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
    // Each reader takes all that its writer writes.
    std::thread writer([&] { write_trace_file(path, 3, asked == 5 ? 6 : 7); });
    ReferenceTrace reference;
    ASSERT_EQ(reference.open(path), "");
    EXPECT_EQ(reference.first_frame(), 3);
    std::vector<unsigned char> bytes;
    if (asked == 5) {
      EXPECT_EQ(reference.read_frame(5, bytes), "");
      EXPECT_EQ(reference.read_frame(3, bytes), "") << "the first frame is kept";
      EXPECT_TRUE(contains(reference.read_frame(4, bytes), "frame 4 has passed"));
      EXPECT_TRUE(contains(reference.read_frame(5, bytes), "frame 5 has passed"))
          << "the last frame read is not kept either";
      EXPECT_TRUE(contains(reference.read_frame(2, bytes), "holds frames 3 to 5, not frame 2"));
    } else {
      EXPECT_TRUE(contains(reference.read_frame(9, bytes), "holds frames 3 to 6, not frame 9"))
          << reference.read_frame(9, bytes);
    }
    writer.join();
    std::remove(path.c_str());
  }
#endif
}

// A read of a pipe may end anywhere, inside the first frame or the next, at a frame's end or a
// byte before it: the reader goes on to the frame's end, and takes neither the bytes so far for a
// whole frame nor their end for the stream's. Only where the stream itself ends inside a frame is
// that frame missing, and said to be.
TEST(ReferenceTrace, AReadFromAPipeThatEndsInsideAFrameIsContinued) {
#if !defined(__linux__)
  GTEST_SKIP() << "this host has no pipe to hold a writer on";
#else
  const std::string frames = trace_bytes(3, 6);
  constexpr std::size_t frame = bytes_per_frame;
  const struct {
    const char* what;
    std::vector<std::size_t> ends;  // of each piece but the last
    std::size_t written;            // bytes of the three frames written, then the stream ends
    const char* problem;            // reading frame 5; "" when it is read
  } cases[] = {
      {"inside the first frame", {1000}, 3 * frame, ""},
      {"inside the next frame", {frame + 1000}, 3 * frame, ""},
      {"at a frame's end, then a byte before the next one's",
       {frame, 2 * frame - 1},
       3 * frame,
       ""},
      {"a byte at a time into the next frame", {frame + 1, frame + 2, frame + 3}, 3 * frame, ""},
      {"the stream ends inside the frame asked for",
       {2 * frame + 1000},
       2 * frame + 2000,
       "holds frames 3 to 4 and part of the next, not frame 5"},
  };
  for (const auto& c : cases) {
    HeldPipeWriter writer(frames.substr(0, c.written), c.ends);
    ASSERT_NE(writer.path(), "");
    ReferenceTrace reference;
    ASSERT_EQ(reference.open(writer.path()), "") << c.what;
    EXPECT_EQ(reference.first_frame(), 3) << c.what;
    std::vector<unsigned char> bytes;
    const std::string problem = reference.read_frame(5, bytes);
    if (*c.problem == '\0') {
      EXPECT_EQ(problem, "") << c.what;
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), frames.substr(2 * frame)) << c.what;
    } else {
      EXPECT_TRUE(contains(problem, c.problem)) << c.what << ": " << problem;
    }
    writer.finish();
  }
#endif
}

// The verdict's differing frame read from a pipe, whichever of those the pipe holds it is (the
// first, kept since the start, the one right after it, or one further on), is the one looked up,
// and its first differing value named with the file's; none is taken for one that has passed.
TEST(ReferenceTrace, ADifferingFrameFromAPipeIsNamed) {
#if !defined(__linux__)
  GTEST_SKIP() << "this host has no pipe to hold a writer on";
#else
  const std::string frames = trace_bytes(1234, 1237);
  constexpr PlantedFault further{1236, 7, 50, 12};
  auto load = std::make_unique<Workload>();
  for (const PlantedFault& fault : {planted_faults[0], planted_faults[1], further}) {
    HeldPipeWriter writer(frames, {bytes_per_frame + 1000});
    ASSERT_NE(writer.path(), "");
    ReferenceTrace reference;
    ASSERT_EQ(reference.open(writer.path()), "");
    expect_planted_value_found(reference, *load, fault, writer.path());
    writer.finish();
  }
#endif
}

// A file the system will not open is refused with the system's own reason: a UNIX socket, which
// no open() takes (ENXIO), and a file that is not there; by the program too, before its run.
TEST(ReferenceTrace, AFileTheSystemWillNotOpenIsRefusedWithTheSystemsReason) {
#if !defined(__linux__)
  GTEST_SKIP() << "this host has no UNIX socket to open";
#else
  const std::string socket_path = temporary_path("socket");
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0) << std::strerror(errno);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.size(), sizeof address.sun_path) << socket_path;
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
      << std::strerror(errno);
  const struct {
    std::string path;
    int error;
  } cases[] = {{socket_path, ENXIO}, {temporary_path("not-there.trace"), ENOENT}};
  for (const auto& c : cases) {
    const std::string reason = "cannot open '" + c.path + "': " + std::strerror(c.error);
    EXPECT_EQ(ReferenceTrace().open(c.path), reason);
    const testing::Outcome o = testing::run_program(
        TRIVELOX_VERIFY_PATH,
        {{"--against", c.path}, testing::Sink::captured, testing::Sink::captured});
    EXPECT_EQ(o.status, status_usage) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "trivelox-verify: " + reason + "\n");
  }
  close(listener);
  std::remove(socket_path.c_str());
#endif
}

// A known-good first frame does not vouch for the rest: each frame read is checked.
TEST(ReferenceTrace, AFrameTheFileDoesNotHoldOrHoldsWronglyGivesNoValue) {
  const std::string path = trace_file("partly.trace", 3, 5);
  {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(std::streamoff(bytes_per_frame) + 7);
    file.put('\x55');
  }
  ReferenceTrace reference;
  ASSERT_EQ(reference.open(path), "");
  std::vector<unsigned char> bytes;
  EXPECT_EQ(reference.read_frame(3, bytes), "");
  EXPECT_TRUE(contains(reference.read_frame(4, bytes), "are not the known-good ones"));
  EXPECT_TRUE(contains(reference.read_frame(7, bytes),
                       "holds frames 3 to 4, not frame 7; write it with trivelox-trace "
                       "--frames 7:8 > FILE"));
  std::remove(path.c_str());
}

// Each frame asked for is the one read, from wherever the file holds it, or refused: at the
// edges of what the file holds, after a frame that could not be read, and when a frame's bytes
// are another known-good frame's.
TEST(ReferenceTrace, EachFrameAskedForIsReadFromItsPlaceOrRefused) {
  const std::string path = trace_file("edges.trace", 1996, 1999);
  const std::string skipping = temporary_path("skipping.trace");
  {
    const std::string five = trace_file("five.trace", 5, 6);
    const std::string nine = trace_file("nine.trace", 9, 10);
    std::ofstream out(skipping, std::ios::binary);
    out << std::ifstream(five, std::ios::binary).rdbuf()
        << std::ifstream(nine, std::ios::binary).rdbuf();
    std::remove(five.c_str());
    std::remove(nine.c_str());
  }
  const struct {
    const std::string& path;
    int frame;
    const char* problem;  // "" when the frame is read
  } cases[] = {
      {path, 1996, ""},
      {path, 1998, ""},
      {path, 1995, "holds frames 1996 to 1998, not frame 1995"},
      {path, 1999, "holds frames 1996 to 1998, not frame 1999"},
      {skipping, 5, ""},
      {skipping, 6, "holds values for frame 6 that are not the known-good ones"},
  };
  for (const auto& c : cases) {
    ReferenceTrace reference;
    ASSERT_EQ(reference.open(c.path), "");
    std::vector<unsigned char> bytes;
    const std::string problem = reference.read_frame(c.frame, bytes);
    EXPECT_TRUE(*c.problem == '\0' ? problem.empty() : contains(problem, c.problem))
        << "frame " << c.frame << ": " << problem;
  }
  // A read that fails (the file cut short since it was opened) leaves the next one unharmed.
  ReferenceTrace reference;
  ASSERT_EQ(reference.open(path), "");
  std::filesystem::resize_file(path, 2 * bytes_per_frame);
  std::vector<unsigned char> bytes;
  EXPECT_TRUE(contains(reference.read_frame(1998, bytes), "cannot read frame 1998"));
  EXPECT_EQ(reference.read_frame(1997, bytes), "");
  EXPECT_EQ(reference.read_frame(1996, bytes), "");
  std::remove(path.c_str());
  std::remove(skipping.c_str());
}

// A file holding one frame more than the workload has from its first is no trace of it; one
// that ends with the last frame is.
TEST(ReferenceTrace, AFileEndingAtTheLastFrameIsTakenOnePastItRefused) {
  const std::string frame(bytes_per_frame, '\0');
  for (const int first : {1995, 1999}) {
    const std::string whole = trace_file("whole.trace", first, frame_count);
    const std::string past = trace_file("past.trace", first, frame_count, false, frame);
    ReferenceTrace reference;
    EXPECT_EQ(reference.open(whole), "") << "from " << first;
    EXPECT_EQ(reference.end_frame(), frame_count);
    EXPECT_TRUE(contains(ReferenceTrace().open(past), "but the workload ends at frame 1999"))
        << "from " << first;
    std::remove(whole.c_str());
    std::remove(past.c_str());
  }
}

// The verdict's first differing frame, the first one too, is looked up in the file, and the
// value found names the file.
TEST(ReferenceTrace, TheFirstDifferingFrameIsLookedUpAndTheValueNamesTheFile) {
  constexpr PlantedFault first_frame_fault{0, 0, 0, 0};
  auto load = std::make_unique<Workload>();
  for (const PlantedFault& fault : {first_frame_fault, planted_faults[2]}) {
    const std::string path = trace_file("looked-up.trace", fault.frame, fault.frame + 1);
    ReferenceTrace reference;
    ASSERT_EQ(reference.open(path), "");
    expect_planted_value_found(reference, *load, fault, path);
    // Rendered again without the fault, the frame matches: the file is right, the run was not.
    Findings same;
    same.verdict.first_differing_frame = fault.frame;
    find_known_good_value(reference, *load, same, [](int, int, trace::EncodedRecord&) {});
    EXPECT_FALSE(same.difference);
    EXPECT_TRUE(contains(same.against_problem, "matches '" + path + "' when rendered again"));
    std::remove(path.c_str());
  }
  // No frame differs: nothing is looked up.
  ReferenceTrace unopened;
  Findings none;
  find_known_good_value(unopened, *load, none, [](int, int, trace::EncodedRecord&) {});
  EXPECT_EQ(none.against_problem, "");
  EXPECT_FALSE(none.difference);
}

// The program refuses the file before the run, with status 2, after reading it: a name in
// letters beyond ASCII is an ordinary one, opened and named as the user wrote it; one with control
// characters (C0 and C1) or bytes that are not UTF-8 is named with them as \xNN, whose terminal
// they never reach (Windows has no such names).
TEST(ReferenceTrace, TheVerifierRefusesAForeignFileBeforeItsRun) {
  std::vector<std::string> names = {"foreign.trace", "caf\xC3\xA9 \xE6\x97\xA5 foreign.trace"};
#if !defined(_WIN32)
  names.push_back(
      "bad\xC2\x9B"
      "2J\x1B[31m\xFF\xC0\xAF\xE2\x82.trace");
#endif
  for (const std::string& name : names) {
    const std::string path = file_of(name, std::string(bytes_per_frame, 'x'));
    const testing::Outcome o = testing::run_program(
        TRIVELOX_VERIFY_PATH,
        {{"--against", path}, testing::Sink::captured, testing::Sink::captured});
    EXPECT_EQ(o.status, status_usage) << name;
    EXPECT_EQ(o.out, "");
    // Appended piece by piece: GCC 12 takes a string literal + a string temporary for an
    // overlapping copy (-Wrestrict) on some targets.
    std::string refusal = "trivelox-verify: '";
    refusal += platform::printable(path);
    refusal += "' is not a known-good trace";
    EXPECT_TRUE(contains(o.err, refusal)) << o.err;
    const std::string line = o.err.substr(0, o.err.find_first_of("\r\n"));
    EXPECT_EQ(platform::printable(line), line) << "handed to a terminal as it is";
    std::filesystem::remove(utf8_path(path));
  }
}

std::string text_of(std::FILE* file) {
  std::rewind(file);
  std::string text;
  char buffer[4096];
  for (std::size_t n = 0; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    text.append(buffer, n);
  }
  std::fclose(file);
  return text;
}

// The terminal's width as a test sets it, and how often the line's thread has asked for it. The
// thread asks before each line it shows (and once more as it clears the line), so a test waits for
// its lines by that count, whatever the machine's speed or load, not by the clock.
std::atomic<int> columns_now{0};
std::atomic<int> columns_asked{0};
int fake_columns() noexcept {
  columns_asked.fetch_add(1);
  return columns_now.load();
}

// Waits until the thread has shown a line (or found no room for one) of what the run does now:
// until it has asked for the width twice more, the second time after writing that line.
void wait_for_a_line(const char* what) {
  const int asked = columns_asked.load();
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (columns_asked.load() < asked + 2) {
    ASSERT_LT(std::chrono::steady_clock::now(), limit)
        << "no line of '" << what << "' shown in 60 s";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST(Progress, ShownOnATerminalOnceARunTakesMoreThanAMomentThenCleared) {
  using std::chrono::milliseconds;
  const struct {
    const char* what;
    bool terminal;
    milliseconds delay;
    bool shown;
  } cases[] = {{"a slow run on a terminal", true, milliseconds(0), true},
               {"a quick run on a terminal", true, milliseconds(60000), false},
               {"a slow run elsewhere", false, milliseconds(0), false}};
  columns_now = 0;  // unknown: 80
  for (const auto& c : cases) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
      Progress progress(file, c.terminal, c.delay, milliseconds(5), fake_columns);
      progress.step("checking every frame");
      progress.frames_done(17);
      if (c.shown) {
        wait_for_a_line(c.what);
      } else {
        // Time enough to show a line that should not be shown.
        std::this_thread::sleep_for(milliseconds(200));
      }
    }
    const std::string text = text_of(file);
    if (!c.shown) {
      EXPECT_EQ(text, "") << c.what;
      continue;
    }
    // "(0 s)", or more seconds where the machine held the thread back that long.
    const std::string line = "\rtrivelox-verify: checking every frame, frame 17 of 2000 (";
    const std::size_t at = text.rfind(line);
    ASSERT_NE(at, std::string::npos) << c.what << ": " << text;
    const std::size_t close = text.find(" s)", at);
    ASSERT_NE(close, std::string::npos) << c.what << ": " << text;
    const std::string seconds = text.substr(at + line.size(), close - at - line.size());
    EXPECT_TRUE(!seconds.empty() && seconds.find_first_not_of("0123456789") == std::string::npos)
        << text;
    const std::string shown = text.substr(at, close + 3 - at);  // "\r...(N s)"
    std::string cleared(shown.size() + 1, ' ');
    cleared.front() = cleared.back() = '\r';
    EXPECT_TRUE(text.ends_with(cleared)) << c.what << ": " << text;
  }
}

// A line that wraps cannot be rewritten in place: on a narrow terminal it is cut to fit, on one
// too narrow for it, not shown.
TEST(Progress, FitsTheTerminalsWidthOrIsNotShown) {
  using std::chrono::milliseconds;
  // 21 columns give the fewest a line is shown in; 20 one too few.
  for (const int columns : {30, 40, 10, 0, 21, 20}) {
    columns_now = columns;
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
      Progress progress(file, true, milliseconds(0), milliseconds(5), fake_columns);
      progress.step("timing it on 15 CPUs at once");
      wait_for_a_line("timing it on 15 CPUs at once");
      progress.step("checking every frame");
      progress.frames_done(1234);
      wait_for_a_line("checking every frame");
    }
    const std::string text = text_of(file);
    const std::size_t room = columns > 0 ? std::size_t(columns - 1) : 79;
    if (room < std::size_t(Progress::minimum_room)) {
      EXPECT_EQ(text, "") << columns << " columns";
      continue;
    }
    EXPECT_TRUE(contains(text, "\rtrivelox-verify: ")) << columns << " columns: " << text;
    for (std::size_t start = 0; start < text.size();) {
      const std::size_t end = std::min(text.find('\r', start + 1), text.size());
      EXPECT_LE(end - start - 1, room)
          << columns << " columns: " << text.substr(start, end - start);
      start = end;
    }
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
  }
}

// What a terminal shows of the progress: each line written over the one before shows alone, with
// nothing left of a longer one, and at the end nothing is left at all.
TEST(Progress, EachLineShowsAloneOverALongerOneBefore) {
  using std::chrono::milliseconds;
  for (const int columns : {200, 40}) {
    columns_now = columns;
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
      Progress progress(file, true, milliseconds(0), milliseconds(5), fake_columns);
      for (const char* what :
           {"a step with a long name, longer than the next one", "short", "a middling step"}) {
        progress.step(what);
        wait_for_a_line(what);
      }
    }
    const std::string text = text_of(file);
    std::string screen;
    std::size_t lines = 0;
    for (std::size_t start = text.find('\r'); start < text.size();) {
      const std::size_t end = std::min(text.find('\r', start + 1), text.size());
      const std::string written = text.substr(start + 1, end - start - 1);
      screen.replace(0, std::min(written.size(), screen.size()), written);
      if (screen.size() < written.size()) {
        screen = written;
      }
      const auto shown = [](std::string line) {
        return line.erase(line.find_last_not_of(' ') + 1);
      };
      EXPECT_EQ(shown(screen), shown(written)) << columns << " columns, in " << text;
      lines += shown(written).empty() ? 0 : 1;
      start = end;
    }
    EXPECT_GE(lines, 3u) << text;
    EXPECT_EQ(screen.find_first_not_of(' '), std::string::npos) << "left at the end: " << screen;
  }
}

// A terminal narrowed while the line is shown: the line is cleared in the width it has now, which
// a blank as long as the line before would wrap past, to the next row.
TEST(Progress, ClearedInTheWidthTheTerminalHasAtTheEnd) {
  using std::chrono::milliseconds;
  columns_now = 200;
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  {
    Progress progress(file, true, milliseconds(0), milliseconds(5), fake_columns);
    progress.step("a step with a long name, longer than the terminal will be");
    wait_for_a_line("a step with a long name");
    columns_now = 30;
  }
  const std::string text = text_of(file);
  const std::size_t last = text.rfind('\r', text.size() - 2);
  ASSERT_NE(last, std::string::npos) << text;
  EXPECT_EQ(text.substr(last), "\r" + std::string(29, ' ') + "\r") << text;
}

// The program on a terminal says it is working when its run takes a while.
TEST(Progress, TheVerifierShowsItOnATerminal) {
  if (const std::string lack = testing::host_lacks(testing::Sink::terminal); !lack.empty()) {
    GTEST_SKIP() << lack;
  }
  // On one CPU, where the run's processor time is no more than the time it took: a run that
  // computed for more than a second took more than one.
  const testing::LimitedAffinity one_cpu(1);
  const testing::Outcome o = testing::run_program(
      TRIVELOX_VERIFY_PATH, {{}, testing::Sink::captured, testing::Sink::terminal});
  EXPECT_EQ(o.status, status_success) << o.err;
  EXPECT_TRUE(contains(o.out, "PASS")) << o.out;
  // It shows the line once the run has taken a second, and clears it at the end.
  if (one_cpu.cpus() == 1 && o.cpu > std::chrono::milliseconds(1200)) {
    EXPECT_TRUE(contains(o.err, "\rtrivelox-verify: "))
        << o.err << "(" << o.cpu.count() << " ns of processor time)";
  } else if (o.elapsed < std::chrono::milliseconds(1000)) {
    EXPECT_EQ(o.err, "") << "a quick run shows nothing";
  }
  if (!o.err.empty()) {
    EXPECT_EQ(o.err.rfind("\rtrivelox-verify: ", 0), 0u) << o.err;
    EXPECT_TRUE(o.err.ends_with(" \r")) << "the line is cleared at the end: " << o.err;
  }
}

// Whether the line is shown follows standard error, where it goes, not standard output: a run
// that lasts more than a second for sure (its rounds take 1.5 s) shows it when standard error is a
// terminal and standard output is not, and never when only standard output is one.
TEST(Progress, FollowsWhetherStandardErrorIsATerminal) {
  if (const std::string lack = testing::host_lacks(testing::Sink::terminal); !lack.empty()) {
    GTEST_SKIP() << lack;
  }
  const testing::LimitedAffinity one_cpu(1);
  struct Case {
    testing::Sink out, err;
    bool shown;
  };
  for (const Case& c : {Case{testing::Sink::captured, testing::Sink::terminal, true},
                        Case{testing::Sink::terminal, testing::Sink::captured, false}}) {
    const testing::Outcome o =
        testing::run_program(TRIVELOX_VERIFY_PATH, {{"--seconds", "1.5"}, c.out, c.err});
    EXPECT_EQ(o.status, status_success) << o.err;
    EXPECT_TRUE(contains(o.out, "PASS")) << o.out;
    EXPECT_EQ(contains(o.err, "\rtrivelox-verify: "), c.shown)
        << (c.shown ? "standard error a terminal" : "standard output a terminal") << ": " << o.err;
  }
}

}  // namespace
}  // namespace trivelox::verify
