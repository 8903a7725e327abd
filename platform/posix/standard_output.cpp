// The POSIX port's standard output for the tools.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/port.h"
#include "platform/posix_like/system_host.h"

namespace trivelox::platform {

void prepare_tool_output() noexcept {
  signal(SIGXFSZ, SIG_IGN);
}

// A POSIX stream has no text mode.
int write_standard_output(const char* bytes, std::size_t size, bool) noexcept {
  SystemCalls calls;
  return write_fully_or_cut_back(calls, STDOUT_FILENO, bytes, size);
}

// The C library's standard output is a variable that a program may set (glibc documents it).
std::string gather_printed(void (*print)()) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* const memory = open_memstream(&text, &size);
  if (memory == nullptr) {
    print();
    return {};
  }
  std::FILE* const real = stdout;
  stdout = memory;
  print();
  stdout = real;
  std::fclose(memory);
  std::string gathered(text, size);
  std::free(text);
  return gathered;
}

}  // namespace trivelox::platform
