// trivelox-port-check: the bench's yardstick against a plain C port of the same frame.
//
// BM_frame and BM_plain_port_frame are trivelox-bench's own; BM_c_port_o2_frame and
// BM_c_port_o3_frame run the C port (c_port/c_port.c) built at -O2 and at -O3 with the same
// numeric flags. A yardstick slower than the faster of the two would make the loop look faster
// than it is. Before anything runs, both builds of the C port are checked to store the very bits
// the plain port stores. It takes Google Benchmark's flags; not installed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "bench/benchmarks.h"
#include "bench/c_port/c_port.h"
#include "bench/plain_port.h"
#include "driver/frame.h"
#include "driver/trace_record.h"
#include "platform/exit_status.h"
#include "platform/fpu.h"

namespace {

using namespace trivelox;

struct CPort {
  const char* name;
  void (*prepare)();
  void (*render_frame)(int);
  void (*last_pass)(float*);
};

constexpr CPort c_ports[] = {
    {"BM_c_port_o2_frame", c_port_o2_prepare, c_port_o2_render_frame, c_port_o2_last_pass},
    {"BM_c_port_o3_frame", c_port_o3_prepare, c_port_o3_render_frame, c_port_o3_last_pass},
};

void time_c_port(benchmark::State& state, const CPort& port) {
  int frame = 0;
  for (auto _ : state) {
    port.render_frame(frame);
    benchmark::ClobberMemory();
    frame = frame + 1 == frame_count ? 0 : frame + 1;
  }
  state.SetItemsProcessed(state.iterations() * triangle_count);
  state.SetLabel("triangles");
}

// The last triangle's pass of a few frames, bit for bit, against the plain port's.
bool c_ports_agree() {
  plain_port::prepare();
  std::vector<plain_port::PassValues> plain(triangle_count);
  for (const CPort& port : c_ports) {
    port.prepare();
    for (int frame : {0, 1, 777, 1999}) {
      plain_port::render_frame_keeping_passes(frame, plain.data());
      port.render_frame(frame);
      float values[plain_port::values_per_pass];
      port.last_pass(values);
      for (std::size_t i = 0; i < plain_port::values_per_pass; ++i) {
        if (trace::canonical_bits(values[i]) != trace::canonical_bits(plain.back()[i])) {
          std::fprintf(stderr,
                       "trivelox-port-check: %s differs from the plain port in frame %d, stored "
                       "value %zu of the last triangle\n",
                       port.name, frame, i);
          return false;
        }
      }
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  platform::reset_fpu();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return status_usage;
  }
  if (!bench::plain_port_agrees() || !c_ports_agree()) {
    return status_mismatch;
  }
  for (const bench::Case& b : bench::benchmarks()) {
    const std::string_view name = b.name;
    if (name == "BM_frame" || name == "BM_plain_port_frame") {
      benchmark::RegisterBenchmark(b.name, b.function);
    }
  }
  for (const CPort& port : c_ports) {
    benchmark::RegisterBenchmark(port.name, [&port](benchmark::State& s) { time_c_port(s, port); });
  }
  const bool ran = benchmark::RunSpecifiedBenchmarks() > 0;
  benchmark::Shutdown();
  return ran ? status_success : status_usage;
}
