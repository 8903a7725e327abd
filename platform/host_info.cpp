#include "platform/host_info.h"

#include <cstdio>

#include "platform/fpu.h"
#include "platform/processor.h"

namespace trivelox::platform {

std::string compiler_description() {
#if defined(__clang__)
  return std::string("Clang ") + __clang_version__;
#elif defined(__GNUC__)
  return std::string("GCC ") + __VERSION__;
#else
  return "unknown compiler";
#endif
}

std::string architecture_description() {
  std::string arch = std::string(Processor::architecture) + ", " + Processor::unit + " arithmetic";
  if (fused_multiply_add_available) {
    arch += ", fused multiply-add available (not used)";
  }
  return arch;
}

std::string fpu_description() {
  const FpuSetting now = current_fpu_setting();
  char text[160];
  std::snprintf(text, sizeof text, "%s, %s 0x%04X in force (start-up setting 0x%04X)%s", now.unit,
                now.register_name, unsigned(now.value), unsigned(expected_fpu_setting()),
                now.value == expected_fpu_setting() ? "" : ": DIFFERENT");
  return text;
}

}  // namespace trivelox::platform
