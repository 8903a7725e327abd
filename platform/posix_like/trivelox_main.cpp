// The program's entry on POSIX-like hosts: its command line, the start-up, the clock's zero point,
// one run, the process end.
#include "driver/benchmark.h"
#include "platform/benchmark_command_line.h"
#include "platform/exit_status.h"
#include "platform/port.h"
#include "platform/posix_like/system_host.h"

namespace {
trivelox::Benchmark benchmark;  // static storage, zero at program start
trivelox::platform::SystemHost host;
}  // namespace

int main(int argc, char** argv) {
  if (const int answered = trivelox::platform::answer_benchmark_command_line(argc, argv);
      answered >= 0) {
    return answered;
  }
  trivelox::platform::start_up();
  benchmark.start_clock(host);  // the zero point comes last
  trivelox::run_benchmark(benchmark, host);
  return trivelox::status_success;  // returning flushes the streams and ends the process
}
