// The machine as a POSIX host finds it: the kernel's processor description, the affinity mask,
// the distribution's os-release and uname.
#if defined(__linux__)
#include <sched.h>
#endif
#include <sys/utsname.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>

#include "platform/machine.h"

namespace trivelox::platform {
namespace {

// The whole file, or "" when it cannot be read.
std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string or_unknown(std::string value) {
  return value.empty() ? unknown_value : value;
}

// The affinity mask's CPUs, or 0.
int affinity_cpus() {
#if defined(__linux__)
  // A mask large enough for the machine: the kernel refuses one smaller than its own.
  for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
    cpu_set_t* mask = CPU_ALLOC(cpus);
    if (mask == nullptr) {
      return 0;
    }
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, mask);
    const bool read = sched_getaffinity(0, size, mask) == 0;
    const int count = read ? CPU_COUNT_S(size, mask) : 0;
    CPU_FREE(mask);
    if (read) {
      return count;
    }
    if (errno != EINVAL) {
      return 0;
    }
  }
#endif
  return 0;
}

}  // namespace

int usable_cpus() {
  const int affinity = affinity_cpus();
  const int quota = cpus_of_cgroup_quota(file_text);
  return quota > 0 && affinity > 0 ? std::min(affinity, quota) : affinity;
}

MachineIdentity machine_identity() {
  MachineIdentity machine;
  machine.cpu_model = or_unknown(cpu_model_from_cpuinfo(file_text("/proc/cpuinfo")));
  machine.logical_cpus = usable_cpus();
  std::string os = os_from_os_release(file_text("/etc/os-release"));
  if (os.empty()) {
    os = os_from_os_release(file_text("/usr/lib/os-release"));
  }
  utsname names{};
  const bool named = uname(&names) == 0;
  if (os.empty() && named) {
    os = names.sysname;  // no distribution's description: the system's own name
  }
  machine.os = or_unknown(os);
  machine.kernel =
      named ? std::string(names.sysname) + " " + names.release : std::string(unknown_value);
  return machine;
}

}  // namespace trivelox::platform
