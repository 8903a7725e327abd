// TVTRACE.EXE [--frames A:B]: the workload's trace on DOS, the same bytes as trivelox-trace
// writes, on handle 1; TVTRACE.EXE --help | --version as trivelox-trace's, in DOS text.
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string_view>

#include "driver/frame_loop.h"
#include "driver/trace_record.h"
#include "platform/dos/dos.h"
#include "platform/exit_status.h"
#include "platform/fpu.h"
#include "platform/version.h"
#include "tools/trace_options.h"

namespace {

using namespace trivelox;

constexpr const char* usage =
    "Usage: TVTRACE [--frames A:B]\r\n"
    "Writes the trace of frames A to B-1 (0 <= A <= B <= 2000; default 0:2000) to standard\r\n"
    "output, which must not be the console: 96 bytes for each triangle of each frame.\r\n";

// The help text, every line within the console's 80 columns; the whole run's digest comes from
// the known-good data (the build's TRIVELOX_KNOWN_WHOLE_RUN), the statuses from their names.
constexpr const char* help =
    "Usage: TVTRACE [--frames A:B] > FILE\r\n"
    "       TVTRACE --help | --version\r\n"
    "\r\n"
    "Runs the Trivelox benchmark's workload (the same scene, frame loop and kernels,\r\n"
    "untimed) and writes, for each frame in order and each of its 2000 triangles in\r\n"
    "order, the triangle's work record after its pass: sx, sy of vertices 0, 1, 2;\r\n"
    "cx, cy, cz of vertices 0, 1, 2; u, v, w of vertices 0, 1, 2.\r\n"
    "\r\n"
    "Each record is 24 little-endian IEEE binary32 values (96 bytes), every NaN\r\n"
    "written as 0x7FC00000, on standard output, which must not be the console.\r\n"
    "Its SHA-256 over frames 0 to 1999 is\r\n"
    TRIVELOX_KNOWN_WHOLE_RUN ".\r\n"
    "\r\n"
    "Options:\r\n"
    "  --frames A:B  only frames A to B-1 (0 <= A <= B <= 2000; default 0:2000)\r\n"
    "  --help        show this text (also -h, /?)\r\n"
    "  --version     show the version and the commit it was built from\r\n"
    "\r\n"
    "Exit status: %d when the whole trace was written, %d on a usage error, %d when\r\n"
    "standard output could not take it (a full disk), %d when standard output is\r\n"
    "the console.\r\n";

Workload workload;

// Whole records, handed to DOS once the buffer is full and at the end of each frame.
class Output {
 public:
  explicit Output(dos::Link& link) noexcept : link_(link) {}

  void append(const TriangleWork& work) noexcept {
    if (size_ + trace::bytes_per_record > sizeof bytes_) {
      flush();
    }
    trace::encode_record(work, bytes_ + size_);
    size_ += trace::bytes_per_record;
  }

  // Whether everything so far reached standard output.
  bool flush() noexcept {
    if (size_ > 0 && delivered_) {
      delivered_ = dos::write(link_, 1, reinterpret_cast<const char*>(bytes_), size_);
    }
    size_ = 0;
    return delivered_;
  }

 private:
  dos::Link& link_;
  unsigned char bytes_[trace::bytes_per_record * 512];
  std::size_t size_ = 0;
  bool delivered_ = true;
};

[[noreturn]] void stop(dos::Link& link, int status, std::string_view first,
                       std::string_view second = {}) noexcept {
  char line[192];
  const int length = std::snprintf(line, sizeof line, "TVTRACE: %.*s%.*s\r\n", int(first.size()),
                                   first.data(), int(second.size()), second.data());
  (void)dos::write(link, 2, line, std::size_t(length));
  if (status == status_usage) {
    (void)dos::write(link, 2, usage, std::string_view(usage).size());
  }
  dos::exit(link, status);
}

// Writes a text on standard output and ends with status_success, or says it was lost and ends
// with status_output_lost.
[[noreturn]] void show(dos::Link& link, std::string_view text, std::string_view what) noexcept {
  if (!dos::write(link, 1, text.data(), text.size())) {
    stop(link, status_output_lost, "standard output could not take ", what);
  }
  dos::exit(link, status_success);
}

// The words of the command tail in the PSP (at most 126 characters, ended by a CR).
std::string_view next_word(std::string_view& tail) noexcept {
  while (!tail.empty() && (tail.front() == ' ' || tail.front() == '\t')) {
    tail.remove_prefix(1);
  }
  std::size_t end = 0;
  while (end < tail.size() && tail[end] != ' ' && tail[end] != '\t') {
    ++end;
  }
  const std::string_view word = tail.substr(0, end);
  tail.remove_prefix(end);
  return word;
}

}  // namespace

extern "C" [[noreturn]] [[gnu::section(".text.trivelox_entry")]] void trivelox_entry(
    dos::Link* link) {
  const auto* psp = reinterpret_cast<const char*>(std::uintptr_t(link->psp) << 4);
  std::string_view tail(psp + 0x81, std::size_t(static_cast<unsigned char>(psp[0x80])));
  if (const std::size_t cr = tail.find('\r'); cr != std::string_view::npos) {
    tail = tail.substr(0, cr);
  }
  trace::FrameRange range;
  for (std::string_view word = next_word(tail); !word.empty(); word = next_word(tail)) {
    std::optional<trace::FrameRange> parsed;
    if (word == "--help" || word == "--HELP" || word == "-h" || word == "-H" || word == "/?") {
      static char text[2048];
      const int length = std::snprintf(text, sizeof text, help, status_success, status_usage,
                                       status_output_lost, status_terminal);
      show(*link, std::string_view(text, std::size_t(length)), "the help text");
    } else if (word == "--version" || word == "--VERSION") {
      static char text[128];
      const int length = std::snprintf(text, sizeof text, "TVTRACE %.*s\r\n",
                                       int(version_words.size()), version_words.data());
      show(*link, std::string_view(text, std::size_t(length)), "the version");
    } else if (word == "--frames" || word == "--FRAMES") {
      const std::string_view value = next_word(tail);
      if (value.empty()) {
        stop(*link, status_usage, "missing frame range after ", word);
      }
      parsed = trace::parse_frame_range(value);
      if (!parsed) {
        stop(*link, status_usage, "invalid frame range ", value);
      }
    } else if (word.starts_with("--frames=") || word.starts_with("--FRAMES=")) {
      parsed = trace::parse_frame_range(word.substr(9));
      if (!parsed) {
        stop(*link, status_usage, "invalid frame range ", word.substr(9));
      }
    } else {
      stop(*link, status_usage, "unknown argument ", word);
    }
    range = *parsed;
  }
  if (dos::is_console(*link, 1)) {
    stop(*link, status_terminal,
         "not writing the binary trace to the console; redirect standard output (TVTRACE > T.BIN)");
  }

  platform::reset_fpu();
  static Output out(*link);
  prepare_workload(workload);
  run_frames(
      workload, range.first, range.end,
      [](int, int, const TriangleWork& work) { out.append(work); },
      [](int) { return out.flush(); });
  if (!out.flush()) {
    stop(*link, status_output_lost, "standard output could not take the trace");
  }
  dos::exit(*link, status_success);
}
