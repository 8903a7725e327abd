#include "platform/wasi/system_host.h"

#include <cstdlib>
#include <ctime>

namespace trivelox::platform {

std::optional<long> parse_utc_offset(const char* text) noexcept {
  if (text == nullptr || *text == '\0') {
    return std::nullopt;
  }
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') {
    ++text;
  }
  long seconds = 0;
  int digits = 0;
  for (; *text >= '0' && *text <= '9'; ++text, ++digits) {
    seconds = seconds * 10 + (*text - '0');
    if (seconds >= 86400) {
      return std::nullopt;
    }
  }
  if (digits == 0 || *text != '\0') {
    return std::nullopt;
  }
  return negative ? -seconds : seconds;
}

// UTC moved by the embedder's offset, read now.
tm SystemCalls::local_time(time_t seconds) noexcept {
  const time_t local = seconds + parse_utc_offset(std::getenv(utc_offset_variable)).value_or(0);
  tm civil{};
  if (gmtime_r(&local, &civil) == nullptr) {
    civil = tm{};
  }
  return civil;
}

// No poll(): a millisecond's sleep (a clock subscription, which every embedder serves), then the
// write is tried again. The console takes the bytes as soon as it has room, give or take that
// millisecond.
bool SystemCalls::wait_writable(int) noexcept {
  const timespec pause{0, 1'000'000};
  nanosleep(&pause, nullptr);
  return true;
}

}  // namespace trivelox::platform
