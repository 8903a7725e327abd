// Restricts the test process to a few of its logical CPUs for a while, as taskset or a container
// would: programs it starts meanwhile inherit the restriction. Each host has its own
// implementation.
#pragma once

#include <algorithm>

#include "platform/machine.h"

namespace trivelox::testing {

class LimitedAffinity {
 public:
  // Keeps the first `cpus` of the CPUs the process may use now (all of them when it has fewer).
  explicit LimitedAffinity(int cpus);
  ~LimitedAffinity();
  LimitedAffinity(const LimitedAffinity&) = delete;
  LimitedAffinity& operator=(const LimitedAffinity&) = delete;

  // How many CPUs the process may use now (0 when the restriction could not be set).
  int cpus() const { return cpus_; }

  // How many of them the machine's description gives it: as many, or fewer where a CPU quota,
  // which no affinity changes, gives fewer.
  int usable() const { return std::min(cpus_, usable_before_); }

 private:
  int usable_before_ = platform::usable_cpus();  // read before the restriction
  int cpus_ = 0;
  unsigned long long saved_[16] = {};  // the CPUs allowed before, restored afterwards
};

}  // namespace trivelox::testing
