// The pipe reader on a Windows host: an anonymous pipe of 4 KiB.
#pragma once

#include <windows.h>

#include <cstddef>

#include "pipe_reader.h"

namespace trivelox::testing {

struct WindowsPipe {
  using Handle = HANDLE;
  static constexpr Handle none = nullptr;

  // Only the write end goes to a child started meanwhile.
  static bool open(Handle& read_end, Handle& write_end) {
    if (!CreatePipe(&read_end, &write_end, nullptr, 4096)) {
      return false;
    }
    if (!SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
      CloseHandle(read_end);
      CloseHandle(write_end);
      return false;
    }
    return true;
  }
  // PIPE_NOWAIT: a write to the full pipe takes no bytes and returns at once. Checked, as a
  // system that took the call but not the mode would leave a blocking pipe.
  static bool make_nonblocking(Handle write_end) {
    DWORD mode = PIPE_NOWAIT;
    DWORD state = 0;
    return SetNamedPipeHandleState(write_end, &mode, nullptr, nullptr) &&
           GetNamedPipeHandleState(write_end, &state, nullptr, nullptr, nullptr, nullptr, 0) &&
           (state & PIPE_NOWAIT) != 0;
  }
  static long write(Handle write_end, const char* bytes, std::size_t size) {
    DWORD written = 0;
    return WriteFile(write_end, bytes, DWORD(size), &written, nullptr) ? long(written) : -1;
  }
  static long read(Handle read_end, char* buffer, std::size_t size) {
    DWORD n = 0;
    return ReadFile(read_end, buffer, DWORD(size), &n, nullptr) ? long(n) : -1;
  }
  static void close(Handle handle) { CloseHandle(handle); }
};

using PipeReader = BasicPipeReader<WindowsPipe>;

}  // namespace trivelox::testing
