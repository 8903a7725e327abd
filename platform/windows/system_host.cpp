#include "platform/windows/system_host.h"

namespace trivelox::platform {
namespace {

// Wide enough for any 64-bit count times 100: the hundredths come out exact and never overflow.
__extension__ typedef unsigned __int128 Wide;

}  // namespace

TimeOfDay time_of_day_after(TimeOfDay anchor, std::uint64_t elapsed,
                            std::uint64_t per_second) noexcept {
  const auto elapsed_today =
      std::uint32_t(Wide(elapsed) * ticks_per_second / per_second % ticks_per_day);
  const std::uint32_t since_midnight =
      (hundredths_since_midnight(anchor) + elapsed_today) % ticks_per_day;
  return time_of_day_from_hundredths(since_midnight);
}

}  // namespace trivelox::platform
