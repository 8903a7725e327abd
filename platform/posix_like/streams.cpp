// The standard streams as the POSIX-like ports (linux/ over posix/, wasi/) both have them: a terminal is a
// terminal to isatty, and a stream has no text mode.
#include <unistd.h>

#include "platform/port.h"

namespace trivelox::platform {

bool output_is_terminal() noexcept {
  return isatty(STDOUT_FILENO);
}

int finish_tool(int status) noexcept {
  return status;  // a terminal's window outlives the program
}

const char* trace_redirect_hint() noexcept {
  return "redirect standard output (trivelox-trace | sha256sum)";
}

bool error_is_terminal() noexcept {
  return isatty(STDERR_FILENO);
}

// The bytes go out as they are.
bool set_binary_output() noexcept {
  return true;
}

// Arguments are bytes, handed over as they are.
char** utf8_arguments(int&, char** argv) {
  return argv;
}

}  // namespace trivelox::platform
