// trivelox-bench's output: standard output as the library writes it, handed on through the port's
// writer; the results file, checked for delivery; and the context that says what produced the
// figures.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace trivelox::bench {

// From now on, what the library writes to std::cout goes to standard output a line at a time
// (write_standard_output: it waits on a non-blocking standard output, and keeps the cause of a
// failure; after a failure nothing more is written).
void route_standard_output();

// Flushes standard output and tells whether everything written to it arrived; says so, and why,
// when not. `closed`: standard output was closed at the start.
bool standard_output_delivered(bool closed, const char* what);

// Whether the results file can be opened for writing, as the library is about to; says why not.
bool results_file_writable(const std::string& path);

// The reporter the library would make for --benchmark_out_format (it has refused other values),
// which sets `lost` when what it wrote did not all reach the file.
std::unique_ptr<benchmark::BenchmarkReporter> file_reporter(const std::string& format, bool& lost);

// What a published figure needs to say what produced it, in the results' context.
void add_build_context();

}  // namespace trivelox::bench
