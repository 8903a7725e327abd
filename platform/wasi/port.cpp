// The WASI port's start-up, standard streams and C library.
#include "platform/port.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/fpu.h"

namespace trivelox::platform {

// Standard error unbuffered. WASI has no signals: a write to a pipe without reader fails (EPIPE)
// and ends nothing.
void start_up() noexcept {
  reset_fpu();
  std::setvbuf(stderr, nullptr, _IONBF, 0);
}

// WASI does not tell a terminal's size.
int error_terminal_columns() noexcept {
  return 0;
}

// WASI has no null device to open in a closed stream's place (a program sees only the
// directories the embedder hands over): a closed standard output is reported all the same.
bool hold_closed_standard_streams() noexcept {
  return fcntl(STDOUT_FILENO, F_GETFD) == -1 && errno == EBADF;
}

std::string c_library_description() {
  return "wasi-libc";
}

}  // namespace trivelox::platform
