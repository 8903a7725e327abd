// A tool's output, gathered in memory and then handed on whole: to standard output in the
// programs, to whatever the tests put in its place. Output gathers as much as it is given; on a
// freestanding host (DOS), which has no heap, a tool gathers in a FixedOutput instead: ToolOutput
// is the one its host takes.
#pragma once

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/port.h"

namespace trivelox::tools {

// Where an output's bytes go and in which mode, and the cause of its first failure: after a
// failure nothing more is delivered.
class Delivery {
 public:
  // Hands on all the bytes, in text mode or not; returns 0 or the cause (an errno value).
  using Deliver = int (*)(const char* bytes, std::size_t size, bool text) noexcept;

  Delivery(bool text, Deliver deliver) noexcept : text_(text), deliver_(deliver) {}

  int cause() const noexcept { return cause_; }

 protected:
  // Hands on `size` bytes unless an earlier delivery failed; false once one has.
  bool deliver(const char* bytes, std::size_t size) noexcept {
    if (cause_ == 0 && size != 0) {
      cause_ = deliver_(bytes, size, text_);
    }
    return cause_ == 0;
  }

  // Fails the output with `cause`, unless it failed already.
  void fail(int cause) noexcept {
    if (cause_ == 0) {
      cause_ = cause;
    }
  }

 private:
  bool text_;
  Deliver deliver_;
  int cause_ = 0;
};

class Output : public Delivery {
 public:
  // Text (help, version, report, readable trace) or bytes (the binary trace).
  explicit Output(bool text = true, Deliver deliver = platform::write_standard_output) noexcept
      : Delivery(text, deliver) {}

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
    const bool delivered = deliver(gathered_.data(), gathered_.size());
    gathered_.clear();
    return delivered;
  }

  // Hands on what was gathered, then `bytes` as they are, in place: for output made in a buffer
  // of its own, which is not copied. False as flush() is.
  bool write(const void* bytes, std::size_t size) {
    return flush() && deliver(static_cast<const char*>(bytes), size);
  }

 private:
  std::string gathered_;
};

// Output gathered in a buffer of `Size` bytes, held in the object: a tool's texts (help, version)
// on a host without a heap. A text that does not fit is not delivered: the output fails, with
// EMSGSIZE as its cause. write() hands on bytes from a buffer of their own as Output's does.
template <std::size_t Size>
class FixedOutput : public Delivery {
 public:
  explicit FixedOutput(bool text = true, Deliver deliver = platform::write_standard_output) noexcept
      : Delivery(text, deliver) {}

  void append(std::string_view bytes) noexcept { append(bytes.data(), bytes.size()); }
  void append(const void* bytes, std::size_t size) noexcept {
    if (size > Size - size_) {
      overflowed_ = true;
    } else {
      std::memcpy(gathered_ + size_, bytes, size);
      size_ += size;
    }
  }

#if defined(__GNUC__)
  __attribute__((format(printf, 2, 3)))
#endif
  void
  printf(const char* format, ...) noexcept {
    std::va_list args;
    va_start(args, format);
    // The formatter writes a NUL after the text: one byte of room beyond it.
    const std::size_t room = Size - size_;
    const int length = std::vsnprintf(gathered_ + size_, room + 1, format, args);
    va_end(args);
    if (length < 0 || std::size_t(length) > room) {
      overflowed_ = true;
    } else {
      size_ += std::size_t(length);
    }
  }

  // As Output's: what was gathered since the last flush, unless some of it did not fit.
  bool flush() noexcept {
    if (overflowed_) {
      fail(EMSGSIZE);
    }
    const bool delivered = deliver(gathered_, size_);
    size_ = 0;
    overflowed_ = false;
    return delivered;
  }

  bool write(const void* bytes, std::size_t size) noexcept {
    return flush() && deliver(static_cast<const char*>(bytes), size);
  }

 private:
  char gathered_[Size + 1];
  std::size_t size_ = 0;
  bool overflowed_ = false;
};

// The output a tool gathers its texts in on this host: room for 2 KiB of them without a heap.
using ToolOutput = std::conditional_t<platform::freestanding, FixedOutput<2048>, Output>;

}  // namespace trivelox::tools
