// What the shared tests expect of the Windows port's C library, found apart from the port's own
// c_library_description() so that a wrong name there fails them.
#pragma once

#include <windows.h>

#include <string>

namespace trivelox::testing {

// The C library's line in the reports: MinGW-w64's msvcrt, and Wine's version where the tests run
// under Wine.
inline std::string expected_c_library() {
  std::string runtime = "msvcrt (MinGW-w64 " __MINGW64_VERSION_STR ")";
  using WineVersion = const char* (*)();
  if (const auto wine_version = reinterpret_cast<WineVersion>(reinterpret_cast<void (*)()>(
          GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version")))) {
    runtime += std::string(", Wine ") + wine_version();
  }
  return runtime;
}

// How far, relative to itself, a weight from a cosine within 1e-15 of its zero may be from the
// tests' bits (glibc's): MinGW-w64's cosine, through the x87's, is 3.3e-5 off at 810 degrees.
inline constexpr double cosine_near_zero_latitude = 1e-3;

}  // namespace trivelox::testing
