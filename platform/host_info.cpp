#include "platform/host_info.h"

#include <cstdio>

#include "platform/fpu.h"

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
#if defined(__x86_64__)
  std::string arch = "x86-64";
#elif defined(__i386__)
  std::string arch = "i386";
#elif defined(__aarch64__)
  std::string arch = "aarch64";
#elif defined(__arm__) && defined(__ARM_PCS_VFP)
  std::string arch = "armhf (32-bit ARM, hard-float ABI)";
#elif defined(__arm__)
  std::string arch = "arm (32-bit)";
#elif defined(__powerpc64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::string arch = "ppc64le";
#elif defined(__powerpc64__)
  std::string arch = "ppc64 (big-endian)";
#elif defined(__s390x__)
  std::string arch = "s390x (big-endian)";
#elif defined(__riscv) && __riscv_xlen == 64
  std::string arch = "riscv64";
#else
  std::string arch = "unknown architecture";
#endif
  arch += std::string(", ") + current_fpu_setting().unit + " arithmetic";
#if defined(__FP_FAST_FMA)
  arch += ", fused multiply-add available (not used)";
#endif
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
