// The version line every program of the project prints for --version and in its reports.
#pragma once

#include <string>
#include <string_view>

#include "build_info.h"

namespace trivelox {

// "trivelox-trace 1.0.0 (commit 0123456789ab)", or "(commit 0123456789ab, modified)" when the
// sources it was built from differed from that commit; the commit is left out when the build did
// not come from a git checkout.
inline std::string version_line(std::string_view program) {
  std::string line(program);
  line += " " TRIVELOX_VERSION;
  if (std::string_view(TRIVELOX_GIT_COMMIT).empty()) {
    return line;
  }
  return line + " (commit " TRIVELOX_GIT_COMMIT + (TRIVELOX_TREE_MODIFIED ? ", modified)" : ")");
}

}  // namespace trivelox
