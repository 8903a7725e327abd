// The machine as a POSIX host finds it: the kernel's processor description, the affinity mask,
// the distribution's os-release and uname.
#if defined(__linux__)
#include <sched.h>
#endif
#include <sys/utsname.h>
#include <time.h>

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

}  // namespace

std::vector<int> affinity_cpu_list() {
  std::vector<int> list;
#if defined(__linux__)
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
#endif
  return list;
}

bool pin_this_thread(int cpu) noexcept {
#if defined(__linux__)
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
#else
  (void)cpu;
  return false;
#endif
}

double thread_cpu_seconds() noexcept {
  timespec now{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) {
    return -1;
  }
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

int usable_cpus() {
  const int affinity = int(affinity_cpu_list().size());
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
