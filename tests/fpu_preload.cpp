// A library preloaded into a program of this build, as another library loaded into the process
// could: before main it loads another floating-point setting than the run's, and it writes to the
// file named by TRIVELOX_FPU_REPORT the setting it left and the setting in force at the process's
// exit, each as a hexadecimal number on a line of its own.
#include <cstdio>
#include <cstdlib>

#include "processor_probe.h"

namespace {

using trivelox::platform::Probe;
using trivelox::platform::Processor;

void note(const char* mode) {
  if (const char* path = std::getenv("TRIVELOX_FPU_REPORT")) {
    if (std::FILE* file = std::fopen(path, mode)) {
      std::fprintf(file, "0x%X\n", unsigned(Processor::read() & Processor::control_bits));
      std::fclose(file);
    }
  }
}

__attribute__((constructor)) void change_the_setting_before_main() {
  Probe::load_other_setting();
  note("w");
}

__attribute__((destructor)) void note_the_setting_at_exit() {
  note("a");
}

}  // namespace
