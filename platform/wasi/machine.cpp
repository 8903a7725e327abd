// The machine as the WASI port finds it: nothing. A WebAssembly program sees only what its
// embedder hands over (no /proc, no uname, no affinity), so every value is unknown.
#include "platform/machine.h"

namespace trivelox::platform {

std::vector<int> affinity_cpu_list() {
  return {};
}

bool pin_this_thread(int) noexcept {
  return false;
}

double thread_cpu_seconds() noexcept {
  return -1;
}

int usable_cpus() {
  return 0;
}

MachineIdentity machine_identity() {
  return {unknown_value, usable_cpus(), unknown_value, unknown_value};
}

}  // namespace trivelox::platform
