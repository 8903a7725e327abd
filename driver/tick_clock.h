// The benchmark's clock: hundredths of a second since the program started.
#pragma once

#include <cstdint>

namespace trivelox {

inline constexpr std::uint32_t ticks_per_second = 100;
inline constexpr std::uint32_t ticks_per_day = 24u * 60u * 60u * ticks_per_second;

// The time of day as the host's clock gives it.
struct TimeOfDay {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  int hundredths = 0;
};

constexpr std::uint32_t hundredths_since_midnight(TimeOfDay t) noexcept {
  return std::uint32_t(((t.hours * 60 + t.minutes) * 60 + t.seconds) * 100 + t.hundredths);
}

// The time of day `h` hundredths after midnight (h below one day's).
constexpr TimeOfDay time_of_day_from_hundredths(std::uint32_t h) noexcept {
  return {int(h / 360000), int(h / 6000 % 60), int(h / 100 % 60), int(h % 100)};
}

class TickClock {
 public:
  // Records the zero point, once, before the run.
  void start(TimeOfDay now) noexcept { zero_point_ = hundredths_since_midnight(now); }

  // Ticks since the zero point. One passing of midnight is accounted for.
  std::uint32_t read(TimeOfDay now) const noexcept {
    std::uint32_t today = hundredths_since_midnight(now);
    if (today < zero_point_) {
      today += ticks_per_day;
    }
    return today - zero_point_;
  }

 private:
  std::uint32_t zero_point_ = 0;
};

}  // namespace trivelox
