// What the shared tests expect of the Linux port's C library (glibc), found apart from the port's own
// c_library_description() so that a wrong name there fails them.
#pragma once

#include <string>

#if defined(__GLIBC__)
#include <gnu/libc-version.h>
#endif

namespace trivelox::testing {

// The C library's line in the reports.
inline std::string expected_c_library() {
#if defined(__GLIBC__)
  return std::string("glibc ") + gnu_get_libc_version();
#else
  return "a C library these tests do not know";
#endif
}

// How far, relative to itself, a weight from a cosine within 1e-15 of its zero may be from the
// tests' bits: none with glibc, whose last digits the tests hold; another C library's may be a
// few parts in 10^5 off.
#if defined(__GLIBC__)
inline constexpr double cosine_near_zero_latitude = 0;
#else
inline constexpr double cosine_near_zero_latitude = 1e-3;
#endif

}  // namespace trivelox::testing
