// The benchmark on DOS: the start-up's entry, then the run.
#include <cstdio>

#include "driver/benchmark.h"
#include "platform/dos/dos.h"
#include "platform/exit_status.h"
#include "platform/fpu.h"

namespace {

trivelox::Benchmark bench;

}  // namespace

// The floating-point unit first, then the clock's zero point; handle 2 has no buffer to turn
// off.
extern "C" [[noreturn]] [[gnu::section(".text.trivelox_entry")]] void trivelox_entry(
    trivelox::dos::Link* link) {
  using namespace trivelox;
  platform::reset_fpu();
  dos::Host host(*link);
  bench.start_clock(host);
  run_benchmark(bench, host);
  dos::exit(*link, status_success);
}
