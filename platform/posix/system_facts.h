// What every POSIX system tells of itself, for the machine.cpp of the system's own folder
// (platform/linux/, ...), which gives the rest: the processor's name, the CPUs, the distribution.
#pragma once

#include <string>

namespace trivelox::platform::posix {

// The whole file, or "" when it cannot be read.
std::string file_text(const std::string& path);

// The kernel's name and release as uname gives them ("Linux", "6.1.0-18-amd64"); both empty when
// uname fails.
struct KernelName {
  std::string system;
  std::string release;
};
KernelName kernel_name();

}  // namespace trivelox::platform::posix
