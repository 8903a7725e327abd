// Where the tools' output goes in the tests: gathered in one string, or refused as a full device
// refuses it.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string>

namespace trivelox::testing {

// All that reached the capturing destination since the test last cleared it.
inline std::string captured_output;

inline int capture_output(const char* bytes, std::size_t size, bool) noexcept {
  captured_output.append(bytes, size);
  return 0;
}

inline int refuse_output(const char*, std::size_t, bool) noexcept {
  return ENOSPC;
}

}  // namespace trivelox::testing
