// The check that tells whether the tools' output reached its destination.
#pragma once

#include <cstdio>
#include <cstring>

#include "platform/exit_status.h"
#include "platform/printable.h"
#include "tools/output.h"

namespace trivelox::tools {

// Hands on what `out` gathered and tells whether all that was written to it arrived. When it did
// not, says on standard error which output of `program` was lost, and why.
inline bool delivered(Output& out, const char* program, const char* what) {
  if (out.flush()) {
    return true;
  }
  std::fprintf(stderr, "%s: could not write %s to standard output: %s\n", program, what,
               std::strerror(out.cause()));
  return false;
}

// `status` when everything written to `out` arrived, else status_output_lost.
inline int finish_output(Output& out, const char* program, const char* what, int status) {
  return delivered(out, program, what) ? status : status_output_lost;
}

// Refuses a command line: what is wrong, the argument shown without control bytes, where to look.
inline int usage_error(const char* program, const char* message, const char* argument) {
  std::fprintf(stderr, "%s: %s '%s'\nTry '%s --help'.\n", program, message,
               platform::printable(argument).c_str(), program);
  return status_usage;
}

}  // namespace trivelox::tools
