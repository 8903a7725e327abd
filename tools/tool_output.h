// The check that tells whether the tools' output reached its destination.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/exit_status.h"

namespace trivelox::tools {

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
