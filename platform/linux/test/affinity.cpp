#include <sched.h>

#include <cstring>

#include "affinity.h"

namespace trivelox::testing {

// The calling thread's mask, which gtest's own thread is and which a child process inherits.
LimitedAffinity::LimitedAffinity(int cpus) {
  static_assert(sizeof saved_ >= sizeof(cpu_set_t));
  cpu_set_t now;
  CPU_ZERO(&now);
  if (sched_getaffinity(0, sizeof now, &now) != 0) {
    return;
  }
  std::memcpy(saved_, &now, sizeof now);
  cpu_set_t kept;
  CPU_ZERO(&kept);
  int count = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && count < cpus; ++cpu) {
    if (CPU_ISSET(cpu, &now)) {
      CPU_SET(cpu, &kept);
      ++count;
    }
  }
  if (sched_setaffinity(0, sizeof kept, &kept) == 0) {
    cpus_ = count;
  }
}

LimitedAffinity::~LimitedAffinity() {
  cpu_set_t saved;
  std::memcpy(&saved, saved_, sizeof saved);
  sched_setaffinity(0, sizeof saved, &saved);
}

}  // namespace trivelox::testing
