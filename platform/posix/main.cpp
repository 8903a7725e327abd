// The program's entry: start-up, the clock's zero point, one run, the process end.
#include "driver/benchmark.h"
#include "platform/posix/system_host.h"

namespace {
trivelox::Benchmark benchmark;  // static storage, zero at program start
trivelox::platform::SystemHost host;
}  // namespace

int main() {
  trivelox::platform::start_up();
  benchmark.clock.start(host.time_of_day());  // the zero point comes last
  trivelox::run_benchmark(benchmark, host);
  return 0;  // returning flushes the streams and ends the process
}
