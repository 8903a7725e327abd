// What this build runs on, for reports: compiler, target and arithmetic unit (the C library is
// the port's).
#pragma once

#include <string>

#include "platform/port.h"  // c_library_description(), which each port gives

namespace trivelox::platform {

std::string compiler_description();      // e.g. "GCC 12.2.0"
std::string architecture_description();  // e.g. "x86-64, SSE2 arithmetic"
std::string fpu_description();           // the control setting in force, read back now

}  // namespace trivelox::platform
