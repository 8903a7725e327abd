// The machine as Linux gives it: the kernel's processor description (/proc/cpuinfo), the
// affinity mask (sched_getaffinity, sched_setaffinity), the CPU quota of the process's cgroup
// (/proc/self and /sys/fs/cgroup), the distribution's os-release, and the kernel as every POSIX
// system names it (platform/posix/).
#include <sched.h>

#include <cerrno>

#include "platform/machine.h"
#include "platform/posix/system_facts.h"

namespace trivelox::platform {
namespace {

std::string or_unknown(std::string value) {
  return value.empty() ? unknown_value : value;
}

}  // namespace

std::vector<int> affinity_cpu_list() {
  std::vector<int> list;
  // A mask large enough for the machine: the kernel refuses one smaller than its own.
  for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
    cpu_set_t* mask = CPU_ALLOC(cpus);
    if (mask == nullptr) {
      return list;
    }
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, mask);
    const bool read = sched_getaffinity(0, size, mask) == 0;
    const int error = errno;
    if (read) {
      for (int cpu = 0; cpu < cpus; ++cpu) {
        if (CPU_ISSET_S(std::size_t(cpu), size, mask)) {
          list.push_back(cpu);
        }
      }
    }
    CPU_FREE(mask);
    if (read || error != EINVAL) {
      return list;
    }
  }
  return list;
}

bool pin_this_thread(int cpu) noexcept {
  if (cpu < 0 || cpu >= (1 << 20)) {
    return false;
  }
  cpu_set_t* mask = CPU_ALLOC(cpu + 1);
  if (mask == nullptr) {
    return false;
  }
  const std::size_t size = CPU_ALLOC_SIZE(cpu + 1);
  CPU_ZERO_S(size, mask);
  CPU_SET_S(std::size_t(cpu), size, mask);
  const bool pinned = sched_setaffinity(0, size, mask) == 0;  // 0: the calling thread
  CPU_FREE(mask);
  return pinned;
}

int usable_cpus() {
  return cpus_within_quota(int(affinity_cpu_list().size()), cpus_of_cgroup_quota(posix::file_text));
}

MachineIdentity machine_identity() {
  MachineIdentity machine;
  machine.cpu_model = or_unknown(cpu_model_from_cpuinfo(posix::file_text("/proc/cpuinfo")));
  machine.logical_cpus = usable_cpus();
  std::string os = os_from_os_release(posix::file_text("/etc/os-release"));
  if (os.empty()) {
    os = os_from_os_release(posix::file_text("/usr/lib/os-release"));
  }
  const posix::KernelName kernel = posix::kernel_name();
  if (os.empty()) {
    os = kernel.system;  // no distribution's description: the system's own name
  }
  machine.os = or_unknown(os);
  machine.kernel =
      kernel.system.empty() ? std::string(unknown_value) : kernel.system + " " + kernel.release;
  return machine;
}

}  // namespace trivelox::platform
