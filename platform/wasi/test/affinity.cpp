#include "affinity.h"

namespace trivelox::testing {

// WASI has no affinity to restrict: cpus() stays 0, and there is nothing to restore.
LimitedAffinity::LimitedAffinity(int) {
  saved_[0] = 0;
}

LimitedAffinity::~LimitedAffinity() = default;

}  // namespace trivelox::testing
