// The pipe reader on a POSIX host.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "pipe_reader.h"

namespace trivelox::testing {

struct PosixPipe {
  using Handle = int;
  static constexpr Handle none = -1;

  static bool open(Handle& read_end, Handle& write_end) {
    int ends[2] = {-1, -1};
    if (pipe(ends) != 0) {
      return false;
    }
    read_end = ends[0];
    write_end = ends[1];
    return true;
  }
  // As small as the system allows (Linux: one page), and EAGAIN when full.
  static bool make_nonblocking(Handle write_end) {
#ifdef F_SETPIPE_SZ
    fcntl(write_end, F_SETPIPE_SZ, 4096);
#endif
    const int flags = fcntl(write_end, F_GETFL);
    return flags != -1 && fcntl(write_end, F_SETFL, flags | O_NONBLOCK) == 0;
  }
  static long write(Handle write_end, const char* bytes, std::size_t size) {
    const ssize_t n = ::write(write_end, bytes, size);
    if (n >= 0) {
      return long(n);
    }
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
  static long read(Handle read_end, char* buffer, std::size_t size) {
    return long(::read(read_end, buffer, size));
  }
  static void close(Handle handle) {
    ::close(handle);
  }
};

using PipeReader = BasicPipeReader<PosixPipe>;

}  // namespace trivelox::testing
