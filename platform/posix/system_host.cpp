#include "platform/posix_like/system_host.h"

#include <poll.h>

namespace trivelox::platform {

// The time zone is read from the environment now (localtime_r alone need not do it). A second
// the C library cannot convert leaves every field zero: the anchor is then midnight.
tm SystemCalls::local_time(time_t seconds) noexcept {
  tzset();
  tm local{};
  if (localtime_r(&seconds, &local) == nullptr) {
    local = tm{};
  }
  return local;
}

bool SystemCalls::wait_writable(int fd) noexcept {
  pollfd target{fd, POLLOUT, 0};
  int ready = 0;
  do {
    ready = ::poll(&target, 1, -1);
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

}  // namespace trivelox::platform
