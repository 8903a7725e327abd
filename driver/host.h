// The seam between the benchmark and the machine it runs on: what a host layer must provide.
//
// Each host (one folder per operating system under platform/) implements this contract; the
// driver reaches the machine through nothing else. The tests drive whole runs through a fake
// host that meets the same contract. The host gives its clocks raw; the driver follows the time
// of day from them (SteadyTimeOfDay in driver/tick_clock.h).
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>

namespace trivelox {

// The local time of day as a host whose wall clock is finer than a hundredth gives it: the whole
// hundredths since midnight, and how far into the current hundredth it is, in the host's steady
// counts.
struct TimeOfDay {
  std::uint32_t hundredths = 0;
  std::uint64_t into_hundredth = 0;
};

template <class H>
concept Host = requires(H& host, const char* bytes, std::size_t size) {
  // The local time of day now, in whole hundredths of a second since midnight. The driver reads
  // it once, as its anchor.
  { host.hundredths_of_day() } -> std::same_as<std::uint32_t>;
  // A count that runs on steadily, never stepped and never back, and how many counts make a
  // second (1 to 2^63).
  { host.steady_count() } -> std::same_as<std::uint64_t>;
  { host.steady_per_second() } -> std::same_as<std::uint64_t>;
  // Hands the bytes, already in text mode, to the standard error device before returning. Never
  // fails and never stops the run: a device that refuses them loses them.
  { host.write_console(bytes, size) } -> std::same_as<void>;
};

// A host whose wall clock is finer than a hundredth may also give its time of day with the part
// of the hundredth that has passed, so that the run's hundredths begin where the wall clock's do.
template <class H>
concept FineTimeOfDay = requires(H& host) {
  { host.time_of_day() } -> std::same_as<TimeOfDay>;
};

}  // namespace trivelox
