// Whether the target's Google Benchmark library works at all: one empty benchmark run and
// reported.
#include <benchmark/benchmark.h>

static void BM_nothing(benchmark::State& state) {
  for (auto _ : state) {
  }
}
BENCHMARK(BM_nothing);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const bool ran = benchmark::RunSpecifiedBenchmarks() == 1;
  benchmark::Shutdown();
  return ran ? 0 : 1;
}
