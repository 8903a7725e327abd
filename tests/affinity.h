// Restricts the test process to a few of its logical CPUs for a while, as taskset or a container
// would: programs it starts meanwhile inherit the restriction. Each host has its own
// implementation.
#pragma once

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

 private:
  int cpus_ = 0;
  unsigned long long saved_[16] = {};  // the CPUs allowed before, restored afterwards
};

}  // namespace trivelox::testing
