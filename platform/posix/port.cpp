// What every POSIX system's port does alike: the start-up and the standard streams. The C library
// is the system's own folder's (platform/linux/c_library.cpp).
#include "platform/port.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/argument_path.h"
#include "platform/fpu.h"

namespace trivelox::platform {

// Standard error unbuffered, then broken pipes and file-size limits made harmless: a print to a
// pipe whose reader is gone, or past the limit, fails instead of killing the process.
void start_up() noexcept {
  reset_fpu();
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

// A file name is its bytes.
std::filesystem::path argument_path(const std::string& name) {
  return name;
}

int error_terminal_columns() noexcept {
  winsize size{};
  return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

bool hold_closed_standard_streams() noexcept {
  bool output_closed = false;
  // In ascending order: each open takes the lowest free descriptor, the closed one.
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      output_closed = output_closed || fd == STDOUT_FILENO;
      (void)open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    }
  }
  return output_closed;
}

}  // namespace trivelox::platform
