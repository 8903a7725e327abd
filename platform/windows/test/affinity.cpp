/*
 * Narrows the process to its lowest-numbered allowed processors while an object lives; the
 * destructor sets the saved mask again.
 */
#include <windows.h>

#include "affinity.h"

namespace trivelox::testing {

// The process's mask, which the processes it creates inherit.
LimitedAffinity::LimitedAffinity(int cpus) {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
    return;
  }
  saved_[0] = process;
  DWORD_PTR kept = 0;
  int count = 0;
  // Takes allowed bits from the lowest up: mask 0b1101 with cpus 2 keeps 0b0101.
  for (unsigned bit = 0; bit < 8 * sizeof process && count < cpus; ++bit) {
    const DWORD_PTR cpu = DWORD_PTR(1) << bit;
    if ((process & cpu) != 0) {
      kept |= cpu;
      ++count;
    }
  }
  // The count can be below the request when the process was allowed fewer processors.
  if (SetProcessAffinityMask(GetCurrentProcess(), kept)) {
    cpus_ = count;
  }
}

LimitedAffinity::~LimitedAffinity() {
  SetProcessAffinityMask(GetCurrentProcess(), DWORD_PTR(saved_[0]));
}

}  // namespace trivelox::testing
