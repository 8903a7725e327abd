// What machine a run happens on, for reports: the processor, the logical CPUs this process may
// use, the operating system and its kernel. Each port finds them its own way, in its machine.cpp;
// a value it cannot find is "unknown" (or 0 CPUs), never a guess.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trivelox::platform {

inline constexpr const char* unknown_value = "unknown";

struct MachineIdentity {
  std::string cpu_model;  // the processor's name as the system gives it
  int logical_cpus = 0;   // logical CPUs this process may run on (usable_cpus()); 0: unknown
  std::string os;         // the operating system's name and version
  std::string kernel;     // the kernel's name and release
};

// This machine, as its host layer finds it now.
MachineIdentity machine_identity();

// The logical CPUs this process may run on: its affinity mask, not the machine's count, and no more
// than a CPU quota gives it (rounded up); 0 when the host cannot tell.
int usable_cpus();

// The CPUs of this process's affinity mask, by the numbers the host gives them, in order; empty
// when the host cannot tell.
std::vector<int> affinity_cpu_list();

// Keeps the calling thread on `cpu` (a number from affinity_cpu_list()) from now on. False where
// the host refuses or has no such control: the thread then runs where the system puts it.
bool pin_this_thread(int cpu) noexcept;

// The processor time the calling thread has had so far, in seconds: the time it ran, not the time
// it waited for a CPU. Negative where the host cannot tell.
double thread_cpu_seconds() noexcept;

// Readers of the texts a Linux kernel and distribution give, shared so that every host's tests
// run them. Each returns "" when the text has nothing it can use.
//
// The processor's name from /proc/cpuinfo, from the field its architecture's kernel fills:
// "model name" (x86, 32-bit ARM), "Processor" (older 32-bit ARM), "cpu" (POWER), "uarch"
// (RISC-V), the machine type of IBM Z, and the implementer and part numbers of 64-bit ARM,
// whose kernel gives no name.
std::string cpu_model_from_cpuinfo(std::string_view cpuinfo);
// The distribution's name and version from os-release: PRETTY_NAME, else NAME and VERSION.
std::string os_from_os_release(std::string_view os_release);

// The whole text of a file, or "" when it cannot be read.
using FileReader = std::string (*)(const std::string& path);

// The CPUs that a cgroup's CPU quota gives this process, rounded up: the smallest quota over its
// period of the cgroup and each of its parents (cgroup v2's cpu.max, v1's cpu.cfs_quota_us and
// cpu.cfs_period_us), found from /proc/self/cgroup and /proc/self/mountinfo. 0 when there is
// no quota (or it cannot be read).
int cpus_of_cgroup_quota(FileReader read);

// The logical CPUs this process may run on from the CPUs of its affinity mask and those its CPU
// quota gives (cpus_of_cgroup_quota(), 0 for none): no more than either; 0 (unknown) when the
// affinity is.
int cpus_within_quota(int affinity_cpus, int quota_cpus);

}  // namespace trivelox::platform
