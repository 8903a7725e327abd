#include "platform/host_info.h"

#include <cstdio>

#include "platform/fpu.h"
#include "platform/processor.h"

#if defined(__GLIBC__)
#include <gnu/libc-version.h>
#elif defined(__MINGW32__)
#include <windows.h>
#endif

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

std::string c_library_description() {
#if defined(__GLIBC__)
  return std::string("glibc ") + gnu_get_libc_version();
#elif defined(__MINGW32__)
  // The C runtime MinGW-w64 links against; under Wine it is Wine's own implementation of it.
#if defined(_UCRT)
  std::string runtime = "UCRT";
#else
  std::string runtime = "msvcrt";
#endif
  runtime += " (MinGW-w64 " __MINGW64_VERSION_STR ")";
  using WineVersion = const char* (*)();
  if (const HMODULE ntdll = GetModuleHandleA("ntdll.dll")) {
    if (const auto wine_version = reinterpret_cast<WineVersion>(
            reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "wine_get_version")))) {
      runtime += std::string(", Wine ") + wine_version();
    }
  }
  return runtime;
#else
  return "unknown C library";
#endif
}

}  // namespace trivelox::platform
