// The console write of a host built on this port's SystemHost (POSIX, and WASI over its own
// system calls), behind faulty write calls: the faults, the write call that plays them in front
// of the real one, the text written and what must come of it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string>

#include "driver/console.h"
#include "platform/posix_like/system_host.h"

namespace trivelox::platform {

// How the write call misbehaves, if at all, in front of the real one.
enum class Fault {
  none,
  partial,      // takes at most 7 bytes a call
  interrupted,  // every other call fails with EINTR before writing anything
  would_block,  // every other call fails with EAGAIN before writing anything
  io_error,     // every call fails with EIO
};

struct WriteLog {
  Fault fault = Fault::none;
  std::size_t calls = 0;
  std::size_t bytes_offered = 0;  // the sizes asked of the real write, summed
  std::size_t waits = 0;
};

// The host's system calls with the fault in front of the write, and its waits counted.
struct LoggedSystem : SystemCalls {
  WriteLog* log;
  ssize_t write(int fd, const void* bytes, std::size_t size) noexcept {
    const bool odd_call = log->calls++ % 2 == 0;
    switch (log->fault) {
      case Fault::none:
        break;
      case Fault::partial:
        size = std::min<std::size_t>(size, 7);
        break;
      case Fault::interrupted:
      case Fault::would_block:
        if (odd_call) {
          errno = log->fault == Fault::interrupted ? EINTR : EAGAIN;
          return -1;
        }
        break;
      case Fault::io_error:
        log->bytes_offered += size;
        errno = EIO;
        return -1;
    }
    log->bytes_offered += size;
    return SystemCalls::write(fd, bytes, size);
  }
  bool wait_writable(int fd) noexcept {
    ++log->waits;
    return SystemCalls::wait_writable(fd);
  }
};

// Longer than the console's buffer (several writes) and than any pipe's capacity.
inline std::string console_text() {
  std::string text(100'000, ' ');
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i] = char('!' + i * 7919 % 90);
  }
  return text;
}

// Prints `text` through a host on `fd` with the fault `log` names, and checks what `received()`
// then gives: the whole text in order when `delivered`, else nothing, each byte offered once; and
// whether the host had to wait for room.
template <class Received>
void expect_console(const char* name, int fd, WriteLog& log, const std::string& text,
                    Received&& received, bool delivered, bool waits) {
  BasicSystemHost<LoggedSystem> host(LoggedSystem{{}, &log}, fd);
  errno = EDOM;
  print(host, text);
  EXPECT_EQ(errno, EDOM) << name << ": errno is left as it was";
  const std::string got = received();
  if (delivered) {
    EXPECT_EQ(got.size(), text.size()) << name;
    EXPECT_TRUE(got == text) << name << ": the byte stream arrives whole and in order";
  } else {
    EXPECT_EQ(got, "") << name;
    EXPECT_EQ(log.bytes_offered, text.size()) << name << ": a refused write is not retried";
  }
  EXPECT_EQ(log.waits > 0, waits) << name << ": " << log.waits << " waits";
}

}  // namespace trivelox::platform
