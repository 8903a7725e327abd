// The WASI port's standard output for the tools: the POSIX ports' whole writes over WASI's system
// calls.
#include <string>

#include "platform/port.h"
#include "platform/wasi/system_host.h"

namespace trivelox::platform {

void prepare_tool_output() noexcept {}  // WASI has no signals and no file-size limit

// A WASI stream has no text mode.
int write_standard_output(const char* bytes, std::size_t size, bool) noexcept {
  SystemCalls calls;
  return write_fully_or_cut_back(calls, STDOUT_FILENO, bytes, size);
}

// WASI's standard output cannot be put aside: written as usual.
std::string gather_printed(void (*print)()) {
  print();
  return {};
}

}  // namespace trivelox::platform
