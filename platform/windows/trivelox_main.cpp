// The program's entry on Windows: start-up, the clock's zero point, one run, the wait for a key
// where the console window is the program's own (started from Explorer), the process end. The
// command line is ignored.
#include "driver/benchmark.h"
#include "platform/exit_status.h"
#include "platform/port.h"
#include "platform/windows/console_window.h"
#include "platform/windows/system_host.h"

namespace {
trivelox::Benchmark benchmark;  // static storage, zero at program start
}  // namespace

int main() {
  // The C runtime's standard error stream is not used: the host writes to the handle itself.
  trivelox::platform::start_up();
  trivelox::platform::SystemHost host(GetStdHandle(STD_ERROR_HANDLE));
  benchmark.start_clock(host);  // the zero point comes last
  trivelox::run_benchmark(benchmark, host);
  trivelox::platform::wait_for_key_in_own_window(host);  // after the run: the timing is done
  return trivelox::status_success;                       // the process ends with exit status 0
}
