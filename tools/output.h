// A tool's output, gathered in memory and then handed on whole: to standard output in the
// programs, to whatever the tests put in its place.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/port.h"

namespace trivelox::tools {

class Output {
 public:
  // Hands on all the bytes, in text mode or not; returns 0 or the cause (an errno value).
  using Deliver = int (*)(const char* bytes, std::size_t size, bool text) noexcept;

  // Text (help, version, report, readable trace) or bytes (the binary trace).
  explicit Output(bool text = true, Deliver deliver = platform::write_standard_output) noexcept
      : text_(text), deliver_(deliver) {}

  void append(std::string_view bytes) { gathered_ += bytes; }
  void append(const void* bytes, std::size_t size) {
    gathered_.append(static_cast<const char*>(bytes), size);
  }

#if defined(__GNUC__)
  __attribute__((format(printf, 2, 3)))
#endif
  void
  printf(const char* format, ...) {
    char line[512];
    std::va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length > 0 && std::size_t(length) < sizeof line) {
      gathered_.append(line, std::size_t(length));
    } else if (length > 0) {
      std::string longer(std::size_t(length) + 1, '\0');
      va_start(args, format);
      std::vsnprintf(longer.data(), longer.size(), format, args);
      va_end(args);
      gathered_.append(longer.data(), std::size_t(length));
    }
  }

  // Hands on what was gathered since the last flush, and forgets it. False when it could not be
  // delivered; cause() says why. After a failure nothing more is delivered.
  bool flush() {
    if (cause_ == 0 && !gathered_.empty()) {
      cause_ = deliver_(gathered_.data(), gathered_.size(), text_);
    }
    gathered_.clear();
    return cause_ == 0;
  }

  // Hands on what was gathered, then `bytes` as they are, in place: for output made in a buffer
  // of its own, which is not copied. False as flush() is.
  bool write(const void* bytes, std::size_t size) {
    if (flush() && size != 0) {
      cause_ = deliver_(static_cast<const char*>(bytes), size, text_);
    }
    return cause_ == 0;
  }

  int cause() const noexcept {
    return cause_;
  }

 private:
  bool text_;
  Deliver deliver_;
  std::string gathered_;
  int cause_ = 0;
};

}  // namespace trivelox::tools
