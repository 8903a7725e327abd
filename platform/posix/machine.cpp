// What every POSIX system gives of the machine: the calling thread's processor time, the kernel's
// name and release (uname), and the files a system's own machine.cpp reads.
#include <sys/utsname.h>
#include <time.h>

#include <fstream>
#include <iterator>

#include "platform/machine.h"
#include "platform/posix/system_facts.h"

namespace trivelox::platform {

double thread_cpu_seconds() noexcept {
  timespec now{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) {
    return -1;
  }
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

namespace posix {

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

KernelName kernel_name() {
  utsname names{};
  if (uname(&names) != 0) {
    return {};
  }
  return {names.sysname, names.release};
}

}  // namespace posix
}  // namespace trivelox::platform
