// What this build runs on, for reports: compiler, target, arithmetic unit, C library.
#pragma once

#include <string>

namespace trivelox::platform {

std::string compiler_description();      // e.g. "GCC 12.2.0"
std::string architecture_description();  // e.g. "x86-64, SSE2 arithmetic"
std::string fpu_description();           // the control setting in force, read back now
std::string c_library_description();     // e.g. "glibc 2.36"

}  // namespace trivelox::platform
