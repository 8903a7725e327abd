#include "affinity.h"

namespace trivelox::testing {

// WASI has no affinity to restrict: cpus() stays 0.
LimitedAffinity::LimitedAffinity(int) {}

LimitedAffinity::~LimitedAffinity() = default;

}  // namespace trivelox::testing
