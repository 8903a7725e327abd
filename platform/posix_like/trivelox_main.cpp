// The program's entry on POSIX-like hosts: the start-up, the clock's zero point, one run, the
// process end. The command line is ignored.
#include "driver/benchmark.h"
#include "platform/exit_status.h"
#include "platform/port.h"
#include "platform/posix_like/system_host.h"

namespace {
trivelox::Benchmark benchmark;  // static storage, zero at program start
trivelox::platform::SystemHost host;
}  // namespace

int main() {
  trivelox::platform::start_up();
  benchmark.start_clock(host);  // the zero point comes last
  trivelox::run_benchmark(benchmark, host);
  return trivelox::status_success;  // returning flushes the streams and ends the process
}
