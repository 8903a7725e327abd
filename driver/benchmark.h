// The benchmark run: build the scene, wait for a clock edge, time 2000 frames, print the rate.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "driver/console.h"
#include "driver/frame.h"
#include "driver/frame_loop.h"
#include "driver/host.h"
#include "driver/tick_clock.h"

namespace trivelox {

inline constexpr int progress_interval = 40;
// triangles per frame x frames x ticks per second
inline constexpr std::uint32_t rate_numerator = 400000000u;
static_assert(rate_numerator == std::uint32_t(triangle_count) * frame_count * ticks_per_second);

// The credit that follows "TRIVELOX by " on the title line.
inline constexpr std::string_view author_credit = "the Trivelox project";

// The driver's whole state; the start-up records the clock's zero point before the run
// (start_clock).
struct Benchmark {
  Workload load;
  SteadyTimeOfDay time_of_day;
  TickClock clock;

  // The clock's zero point: the first reading of the time of day, which is its anchor too.
  template <Host H>
  void start_clock(H& host) noexcept {
    clock.start(time_of_day.read(host));
  }
  // The ticks since the zero point.
  template <Host H>
  std::uint32_t ticks(H& host) noexcept {
    return clock.read(time_of_day.read(host));
  }
};

// Triangles per second from two clock readings, in unsigned 32-bit arithmetic. An end reading
// equal to the start has no defined rate: it is counted as one tick rather than dividing by zero.
constexpr std::uint32_t triangle_rate(std::uint32_t start_count, std::uint32_t end_count) noexcept {
  std::uint32_t elapsed = end_count - start_count;  // modulo 2^32
  if (elapsed == 0) {
    elapsed = 1;
  }
  return rate_numerator / elapsed;
}

// Waits, with no pause and no limit, for the clock to move on from its first reading c0; the
// start count is c0 + 1, whatever the reading that ended the wait.
template <Host H>
std::uint32_t synchronise(Benchmark& bench, H& host) noexcept {
  const std::uint32_t c0 = bench.ticks(host);
  while (bench.ticks(host) == c0) {
  }
  return c0 + 1;
}

// The empty progress bar: 51 blanks clear the line, "]" lands in column 52, and the carriage
// return brings "[" to column 1, leaving exactly 50 columns for the dots.
inline constexpr char blank_bar[] = "                                                   ";
static_assert(sizeof blank_bar - 1 == 51);

template <Host H>
void print_title(H& host) noexcept {
  print(host, {"\nTRIVELOX by ", author_credit, "\n\n\r", blank_bar, "]\r["});
}

template <Host H>
void print_rate(H& host, std::uint32_t rate) noexcept {
  char line[96];
  const int length =
      std::snprintf(line, sizeof line,
                    "\n\nThis computer FPU can render up to %d triangles per second\n", int(rate));
  print(host, std::string_view(line, std::size_t(length)));
}

// The run. Returns the printed rate; the outcome of every print is ignored. The observer sees
// each finished triangle as after_triangle(frame, triangle, work); the program passes none, so
// its timed loop holds the workload and nothing else.
template <Host H, class Observer = NoObserver>
std::uint32_t run_benchmark(Benchmark& bench, H& host,
                            Observer&& after_triangle = Observer{}) noexcept {
  prepare_workload(bench.load);
  print_title(host);

  const std::uint32_t start_count = synchronise(bench, host);
  run_frames(bench.load, 0, frame_count, after_triangle, [&host](int frame) noexcept {
    if (frame % progress_interval == 0) {
      print(host, ".");
    }
    return true;
  });
  const std::uint32_t end_count = bench.ticks(host);

  const std::uint32_t rate = triangle_rate(start_count, end_count);
  print_rate(host, rate);
  return rate;
}

}  // namespace trivelox
