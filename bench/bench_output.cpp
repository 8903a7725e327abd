// trivelox-bench's output: standard output as the library writes it, the results file, and the
// context that says what produced the figures.
#include "bench/bench_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <streambuf>

#include "bench/benchmarks.h"
#include "build_info.h"
#include "platform/host_info.h"
#include "platform/machine.h"
#include "platform/port.h"
#include "platform/printable.h"

namespace trivelox::bench {
namespace {

// Standard output as the library writes it (std::cout: its console output, its list), handed on
// a line at a time through the port's writer: it waits on a non-blocking standard output, and
// keeps the cause of a failure. After a failure nothing more is written.
class StandardOutputBuffer final : public std::streambuf {
 public:
  int cause() const { return cause_; }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
      return sync() == 0 ? traits_type::not_eof(c) : traits_type::eof();
    }
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* bytes, std::streamsize size) override {
    gathered_.append(bytes, std::size_t(size));
    const bool whole_line = size > 0 && bytes[size - 1] == '\n';
    return (whole_line ? sync() : 0) == 0 ? size : 0;
  }
  int sync() override {
    if (cause_ == 0 && !gathered_.empty()) {
      cause_ = platform::write_standard_output(gathered_.data(), gathered_.size(), true);
    }
    gathered_.clear();
    return cause_ == 0 ? 0 : -1;
  }

 private:
  std::string gathered_;
  int cause_ = 0;
};

// Never destroyed: the C++ runtime flushes std::cout after every static object is gone.
StandardOutputBuffer& console_output = *new StandardOutputBuffer;

}  // namespace

void route_standard_output() {
  std::cout.rdbuf(&console_output);
}

// Flushes standard output and tells whether everything written to it arrived; says so, and why,
// when not.
bool standard_output_delivered(bool closed, const char* what) {
  std::cout.flush();
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0 && !std::ferror(stdout);
  const int stdio_cause = errno != 0 ? errno : EIO;
  const int cause = closed                        ? EBADF
                    : console_output.cause() != 0 ? console_output.cause()
                    : !std::cout.good()           ? EIO
                    : !flushed                    ? stdio_cause
                                                  : 0;
  if (cause == 0) {
    return true;
  }
  std::fprintf(stderr, "%s: %s could not be written to standard output: %s\n", bench_program, what,
               std::strerror(cause));
  return false;
}

namespace {

// A results-file reporter that remembers whether all it wrote reached the file. The library opens
// and closes the file itself; it is still open when the run is finalised.
template <class Reporter>
class DeliveryChecked final : public Reporter {
 public:
  template <class... Args>
  explicit DeliveryChecked(bool& lost, Args... args) : Reporter(args...), lost_(lost) {}

  void Finalize() override {
    Reporter::Finalize();
    std::ostream& out = this->GetOutputStream();
    out.flush();
    lost_ = !out;
  }

 private:
  bool& lost_;
};

}  // namespace

// The reporter the library would make for --benchmark_out_format (it has refused other values).
std::unique_ptr<benchmark::BenchmarkReporter> file_reporter(const std::string& format, bool& lost) {
  if (format == "console") {
    return std::make_unique<DeliveryChecked<benchmark::ConsoleReporter>>(
        lost, benchmark::ConsoleReporter::OO_None);
  }
  if (format == "csv") {
    BENCHMARK_DISABLE_DEPRECATED_WARNING
    return std::make_unique<DeliveryChecked<benchmark::CSVReporter>>(lost);
    BENCHMARK_RESTORE_DEPRECATED_WARNING
  }
  return std::make_unique<DeliveryChecked<benchmark::JSONReporter>>(lost);
}

// Whether the results file can be opened for writing, as the library is about to; says why not.
// Opening to append leaves an existing file as it is until the library opens it.
bool results_file_writable(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "a");
  if (file == nullptr) {
    std::fprintf(stderr, "%s: cannot write the results file '%s': %s\n", bench_program,
                 platform::printable(path).c_str(), std::strerror(errno));
    return false;
  }
  std::fclose(file);
  return true;
}

// What a published figure needs to say what produced it, in the results' context.
void add_build_context() {
  benchmark::AddCustomContext("trivelox_version", TRIVELOX_VERSION);
  if (*TRIVELOX_GIT_COMMIT != '\0') {
    benchmark::AddCustomContext("trivelox_commit", TRIVELOX_GIT_COMMIT);
  }
  benchmark::AddCustomContext("trivelox_compiler", platform::compiler_description());
  benchmark::AddCustomContext("trivelox_build_type", TRIVELOX_BUILD_TYPE);
  benchmark::AddCustomContext("trivelox_build_flags", TRIVELOX_BUILD_FLAGS);
  benchmark::AddCustomContext("trivelox_architecture", platform::architecture_description());
  benchmark::AddCustomContext("trivelox_fpu", platform::fpu_description());
  // The library writes these into its JSON as they are: text from outside is made safe first.
  benchmark::AddCustomContext("trivelox_c_library",
                              platform::printable(platform::c_library_description()));
  const platform::MachineIdentity machine = platform::machine_identity();
  benchmark::AddCustomContext("trivelox_cpu_model", platform::printable(machine.cpu_model));
  benchmark::AddCustomContext("trivelox_logical_cpus", machine.logical_cpus > 0
                                                           ? std::to_string(machine.logical_cpus)
                                                           : platform::unknown_value);
  benchmark::AddCustomContext("trivelox_os", platform::printable(machine.os));
  benchmark::AddCustomContext("trivelox_kernel", platform::printable(machine.kernel));
}

}  // namespace trivelox::bench
