// The tools' standard output, as every POSIX system has it. What a function prints to the C
// library's standard output is gathered by the system's own folder (gather_printed), which knows
// its C library.
#include <signal.h>

#include <cstdio>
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

}  // namespace trivelox::platform
