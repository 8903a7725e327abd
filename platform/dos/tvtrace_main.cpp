// TVTRACE.EXE [--frames A:B]: the workload's trace on DOS, the same bytes as trivelox-trace
// writes, on handle 1.
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string_view>

#include "driver/frame_loop.h"
#include "driver/trace_record.h"
#include "platform/dos/dos.h"
#include "platform/exit_status.h"
#include "platform/fpu.h"
#include "tools/trace_options.h"

namespace {

using namespace trivelox;

constexpr const char* usage =
    "Usage: TVTRACE [--frames A:B]\r\n"
    "Writes the trace of frames A to B-1 (0 <= A <= B <= 2000; default 0:2000) to standard\r\n"
    "output, which must not be the console: 96 bytes for each triangle of each frame.\r\n";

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
    if (word == "--frames" || word == "--FRAMES") {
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
