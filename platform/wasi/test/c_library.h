// What the shared tests expect of the WASI port's C library, found apart from the port's own
// c_library_description() so that a wrong name there fails them.
#pragma once

#include <string>

namespace trivelox::testing {

// The C library's line in the reports.
inline std::string expected_c_library() {
  return "wasi-libc";
}

// How far, relative to itself, a weight from a cosine within 1e-15 of its zero may be from the
// tests' bits (glibc's): wasi-libc's cosine is its own.
inline constexpr double cosine_near_zero_latitude = 1e-3;

}  // namespace trivelox::testing
