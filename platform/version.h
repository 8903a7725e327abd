// The version line every program of the project prints for --version and in its reports.
#pragma once

#include <string>
#include <string_view>

#include "build_info.h"

namespace trivelox {

// What follows the program's name: "1.0.0 (commit 0123456789ab)", or "(commit 0123456789ab,
// modified)" when the sources it was built from differed from that commit; the commit is left
// out when the build did not come from a git checkout. A constant, for the DOS programs too,
// which have no C++ library.
inline constexpr std::string_view version_words =
    std::string_view(TRIVELOX_GIT_COMMIT).empty() ? TRIVELOX_VERSION
    : TRIVELOX_TREE_MODIFIED ? TRIVELOX_VERSION " (commit " TRIVELOX_GIT_COMMIT ", modified)"
                             : TRIVELOX_VERSION " (commit " TRIVELOX_GIT_COMMIT ")";

// "trivelox-trace 1.0.0 (commit 0123456789ab)".
inline std::string version_line(std::string_view program) {
  return std::string(program) + " " + std::string(version_words);
}

}  // namespace trivelox
