// What timed rounds of the frame loop give, on every host (the freestanding one too): their
// median and how far apart they are, and how fine the benchmark's own figure is at their pace.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "driver/benchmark.h"

namespace trivelox::verify {

// How far rounds may disagree before the report can no longer vouch for the score.
inline constexpr double vouched_spread_percent = 3.0;

// The triangles per second of `frames` frames rendered in `seconds`; 0 for no time.
inline double triangles_per_second(double frames, double seconds) {
  return seconds > 0 ? frames * double(triangle_count) / seconds : 0;
}

// The median of `values`, which it sorts; 0 for none.
inline double median_of(std::span<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// How far apart `values` are: (highest - lowest) / median, in %; 0 for none or a median of 0.
inline double spread_percent_of(std::span<const double> values, double median) {
  if (values.empty() || !(median > 0)) {
    return 0;
  }
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  return (*high - *low) / median * 100;
}

// How fine trivelox's figure is at the pace of one timed run of its frame loop. The program
// counts whole ticks of 100 Hz (a run shorter than one tick as one tick) and prints
// 400000000 / ticks, so at this pace it prints `figure` or, one tick slower, `next_figure`.
struct Fineness {
  double ticks = 0;               // the run's length in ticks
  std::uint32_t whole_ticks = 0;  // ticks counted whole, at least 1
  std::uint32_t figure = 0;       // 400000000 / whole_ticks
  std::uint32_t next_figure = 0;  // 400000000 / (whole_ticks + 1)
  double step_percent = 0;        // how far apart the two are: about 100 / whole_ticks
};

inline Fineness fineness(double seconds) {
  Fineness f;
  f.ticks = seconds * ticks_per_second;
  const double whole = std::floor(f.ticks);
  f.whole_ticks = whole < 1 ? 1 : whole >= rate_numerator ? rate_numerator : std::uint32_t(whole);
  // The program's own rule from elapsed ticks to the figure.
  f.figure = triangle_rate(0, f.whole_ticks);
  f.next_figure = triangle_rate(0, f.whole_ticks + 1);
  f.step_percent =
      f.next_figure == 0 ? 0 : (double(f.figure) / double(f.next_figure) - 1.0) * 100.0;
  return f;
}

}  // namespace trivelox::verify
