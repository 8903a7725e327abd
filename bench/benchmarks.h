// The benchmarks trivelox-bench runs: the workload's kernels, its triangle pass and its frame loop
// under Google Benchmark, the same frame on every core at once, and the plain-port yardstick.
#pragma once

#include <benchmark/benchmark.h>

#include <span>
#include <string>
#include <vector>

namespace trivelox::bench {

inline constexpr const char* bench_program = "trivelox-bench";

// One benchmark of trivelox-bench, as --help lists it and the library registers it.
struct Case {
  const char* name;
  void (*function)(benchmark::State&);
  const char* what;  // what one iteration is, for --help
  // Run on each of thread_counts() at once, timed by the wall clock: items per second are then
  // the whole machine's triangles per second.
  bool threaded;
};

std::span<const Case> benchmarks();

// 1, 2, 4, ... below the logical CPUs this process may use, then that number itself.
std::vector<int> thread_counts();

// Registers every benchmark with the library, in the order of benchmarks(). A row of threads that
// the system will not start now (a limit on processes or memory) is left out, said on standard
// error: the library would end the process if it could not start them. Returns how many rows
// were left out.
int register_benchmarks();

// How many threads besides the calling one the system starts at once, up to `wanted`; why not
// more, in `refused`.
int startable_threads(int wanted, std::string& refused);

// Whether the plain port computes what the benchmark computes, bit for bit, on a few frames;
// when it does not, says where on standard error. The comparison means nothing otherwise.
bool plain_port_agrees();

}  // namespace trivelox::bench
