// The POSIX host: the clock and the console as the driver uses them, and the start-up.
#pragma once

#include <cstddef>

#include "driver/host.h"
#include "driver/tick_clock.h"

namespace trivelox::platform {

class SystemHost {
 public:
  // The local time of day from the system's real-time clock, to the hundredth of a second.
  TimeOfDay time_of_day() noexcept;

  // Hands the bytes to standard error (file descriptor 2) before returning. A failure (closed
  // descriptor, full device, reader gone) ends the write silently: the run goes on unchanged.
  void write_console(const char* bytes, std::size_t size) noexcept;
};

static_assert(Host<SystemHost>);

// Start-up: the floating-point unit, then standard error unbuffered, then broken pipes made
// harmless (a print to a pipe whose reader is gone fails instead of killing the process).
void start_up() noexcept;

}  // namespace trivelox::platform
