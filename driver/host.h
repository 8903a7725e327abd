// The seam between the benchmark and the machine it runs on: what a host layer must provide.
//
// Each host (one folder per operating system under platform/) implements this contract; the
// driver reaches the machine through nothing else. The tests drive whole runs through a fake
// host that meets the same contract.
#pragma once

#include <concepts>
#include <cstddef>

#include "driver/tick_clock.h"

namespace trivelox {

template <class H>
concept Host = requires(H& host, const char* bytes, std::size_t size) {
  // The local time of day, to the hundredth of a second. Successive readings never run
  // backwards within a day, whatever is done to the system's wall clock meanwhile.
  { host.time_of_day() } -> std::same_as<TimeOfDay>;
  // Hands the bytes, already in text mode, to the standard error device before returning. Never
  // fails and never stops the run: a device that refuses them loses them.
  { host.write_console(bytes, size) } -> std::same_as<void>;
};

}  // namespace trivelox
