#include "platform/posix/system_host.h"

#include <errno.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

#include "platform/fpu.h"

namespace trivelox::platform {

TimeOfDay SystemHost::time_of_day() noexcept {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return {local.tm_hour, local.tm_min, local.tm_sec, int(now.tv_nsec / 10'000'000)};
}

void SystemHost::write_console(const char* bytes, std::size_t size) noexcept {
  const int saved_errno = errno;
  while (size > 0) {
    const ssize_t written = ::write(STDERR_FILENO, bytes, size);
    if (written > 0) {
      bytes += written;
      size -= std::size_t(written);
    } else if (!(written < 0 && errno == EINTR)) {
      break;
    }
  }
  errno = saved_errno;
}

void start_up() noexcept {
  reset_fpu();
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace trivelox::platform
