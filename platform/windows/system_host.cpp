#include "platform/windows/system_host.h"

namespace trivelox::platform {

TimeOfDay time_of_day_after(TimeOfDay anchor, std::uint64_t elapsed,
                            std::uint64_t per_second) noexcept {
  constexpr std::uint64_t seconds_per_day = 24 * 60 * 60;
  const std::uint64_t whole_seconds = elapsed / per_second % seconds_per_day;
  std::uint64_t fraction = elapsed % per_second;  // below per_second
  while (per_second > UINT64_MAX / ticks_per_second) {
    per_second >>= 1;
    fraction >>= 1;
  }
  const std::uint64_t hundredths = fraction * ticks_per_second / per_second;
  const std::uint64_t since_midnight =
      (hundredths_since_midnight(anchor) + whole_seconds * ticks_per_second + hundredths) %
      ticks_per_day;
  return {int(since_midnight / 360000), int(since_midnight / 6000 % 60),
          int(since_midnight / 100 % 60), int(since_midnight % 100)};
}

}  // namespace trivelox::platform
