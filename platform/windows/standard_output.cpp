// The Windows port's standard output for the tools: the standard output handle, through WriteFile.
#include <cerrno>
#include <string>

#include "platform/port.h"
#include "platform/windows/system_host.h"

namespace trivelox::platform {
namespace {

// The C runtime's errno value for the system's error codes a write meets, for its messages.
int errno_value(DWORD error) noexcept {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    default:
      return EIO;
  }
}

}  // namespace

void prepare_tool_output() noexcept {}  // no file-size limit, and no signal for a failed write

int write_standard_output(const char* bytes, std::size_t size, bool text) noexcept {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  std::string translated;
  if (text) {
    translated.reserve(size + size / 16);
    for (std::size_t i = 0; i < size; ++i) {
      if (bytes[i] == '\n') {
        translated += '\r';
      }
      translated += bytes[i];
    }
    bytes = translated.data();
    size = translated.size();
  }
  LARGE_INTEGER start{};
  const bool file = out != nullptr && out != INVALID_HANDLE_VALUE &&
                    GetFileType(out) == FILE_TYPE_DISK &&
                    SetFilePointerEx(out, LARGE_INTEGER{}, &start, FILE_CURRENT);
  SystemCalls calls;
  const DWORD error = write_fully(calls, out, bytes, size);
  if (error != 0 && file && SetFilePointerEx(out, start, nullptr, FILE_BEGIN)) {
    SetEndOfFile(out);
  }
  return error == 0 ? 0 : errno_value(error);
}

// Not gathered here: written as usual.
std::string gather_printed(void (*print)()) {
  print();
  return {};
}

}  // namespace trivelox::platform
