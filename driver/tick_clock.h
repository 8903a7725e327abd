// The benchmark's clock: hundredths of a second since the program started, on the host's time of
// day.
#pragma once

#include <cstdint>

#include "driver/host.h"

namespace trivelox {

inline constexpr std::uint32_t ticks_per_second = 100;
inline constexpr std::uint32_t seconds_per_day = 24u * 60u * 60u;
inline constexpr std::uint32_t ticks_per_day = seconds_per_day * ticks_per_second;

// The whole hundredths of a second in `counts` of a steady count that makes `per_second` counts a
// second (1 to 2^63), modulo one day: exact, without overflow, for every count.
constexpr std::uint32_t hundredths_in(std::uint64_t counts, std::uint64_t per_second) noexcept {
  // The fraction of a second, rest / per_second, times 100 by shifts and adds of the rest, each
  // step reduced below per_second (so no sum passes 2^64).
  const std::uint64_t rest = counts % per_second;
  std::uint32_t hundredths = 0;
  std::uint64_t remainder = 0;
  for (int bit = 6; bit >= 0; --bit) {  // 100 = 0b1100100
    hundredths *= 2;
    remainder *= 2;
    if (remainder >= per_second) {
      remainder -= per_second;
      ++hundredths;
    }
    if ((ticks_per_second >> bit) & 1) {
      remainder += rest;
      if (remainder >= per_second) {
        remainder -= per_second;
        ++hundredths;
      }
    }
  }
  return std::uint32_t(counts / per_second % seconds_per_day) * ticks_per_second + hundredths;
}

// A time of day in whole hundredths since midnight, from a clock's hour, minute and second and
// the whole hundredths of that second.
constexpr std::uint32_t hundredths_since_midnight(std::uint32_t hour, std::uint32_t minute,
                                                  std::uint32_t second,
                                                  std::uint32_t hundredths) noexcept {
  return ((hour * 60 + minute) * 60 + second) * ticks_per_second + hundredths;
}

// The local time of day as the run follows it, in hundredths since midnight: the host's time of
// day read once, at the first reading (the anchor), then carried on by the host's steady count.
// Stepping the wall clock, or a change of time zone or daylight saving, during the run changes
// nothing, and local midnight passes exactly once a day. The hundredths are whole ones: never
// rounded up. Where the host tells how far into its hundredth the anchor came (FineTimeOfDay),
// the next hundredth begins when the wall clock's does, not a whole hundredth after the anchor:
// a wait for the clock's next edge is no longer than the wall clock's own.
class SteadyTimeOfDay {
 public:
  template <Host H>
  std::uint32_t read(H& host) noexcept {
    const std::uint64_t now = host.steady_count();
    if (!anchored_) [[unlikely]] {
      per_second_ = host.steady_per_second();
      per_second_ = per_second_ == 0 ? 1 : per_second_;
      anchor_count_ = now;
      if constexpr (FineTimeOfDay<H>) {
        const TimeOfDay time = host.time_of_day();
        anchor_ = time.hundredths % ticks_per_day;
        // The anchor's hundredth began that many counts before: less than a hundredth's.
        const std::uint64_t per_hundredth = per_second_ / ticks_per_second;
        const std::uint64_t into = time.into_hundredth < per_hundredth ? time.into_hundredth : 0;
        anchor_count_ = now > into ? now - into : 0;
      } else {
        anchor_ = host.hundredths_of_day() % ticks_per_day;
      }
      anchored_ = true;
    }
    // A count that went back reads as the anchor.
    const std::uint64_t elapsed = now > anchor_count_ ? now - anchor_count_ : 0;
    return (anchor_ + hundredths_in(elapsed, per_second_)) % ticks_per_day;
  }

 private:
  bool anchored_ = false;
  std::uint32_t anchor_ = 0;        // the host's time of day at the anchor
  std::uint64_t anchor_count_ = 0;  // its steady count then
  std::uint64_t per_second_ = 1;    // its steady counts a second
};

class TickClock {
 public:
  // Records the zero point, once, before the run: a time of day in hundredths since midnight.
  void start(std::uint32_t now) noexcept { zero_point_ = now; }

  // Ticks since the zero point at the time of day `now`. One passing of midnight is accounted
  // for.
  std::uint32_t read(std::uint32_t now) const noexcept {
    if (now < zero_point_) {
      now += ticks_per_day;
    }
    return now - zero_point_;
  }

 private:
  std::uint32_t zero_point_ = 0;
};

}  // namespace trivelox
