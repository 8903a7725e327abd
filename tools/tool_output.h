// What the tools' exit statuses mean, their version line, and the check that tells whether their
// output reached its destination.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "build_info.h"

namespace trivelox::tools {

// The exit statuses of the tools; each tool's --help and manual page say which ones it uses.
inline constexpr int status_success = 0;
inline constexpr int status_mismatch = 1;     // the work was done and found a difference
inline constexpr int status_usage = 2;        // a command line the tool does not accept
inline constexpr int status_output_lost = 3;  // the output did not reach standard output
inline constexpr int status_terminal = 4;     // binary output refused on a terminal

// "trivelox-trace 1.0.0 (commit 0123456789ab)"; the commit is left out when the build did not
// come from a git checkout.
inline std::string version_line(std::string_view program) {
  std::string line(program);
  line += " " TRIVELOX_VERSION;
  if (std::string_view(TRIVELOX_GIT_COMMIT).empty()) {
    return line;
  }
  return line + " (commit " TRIVELOX_GIT_COMMIT ")";
}

// Flushes `out` and tells whether everything written to it arrived. When it did not, says on
// standard error which output of `program` was lost.
inline bool delivered(std::FILE* out, const char* program, const char* what) {
  if (std::fflush(out) == 0 && !std::ferror(out)) {
    return true;
  }
  const int error = errno;
  std::fprintf(stderr, "%s: could not write %s to standard output: %s\n", program, what,
               error != 0 ? std::strerror(error) : "write error");
  return false;
}

// `status` when everything written to `out` arrived, else status_output_lost.
inline int finish_output(std::FILE* out, const char* program, const char* what, int status) {
  return delivered(out, program, what) ? status : status_output_lost;
}

}  // namespace trivelox::tools
