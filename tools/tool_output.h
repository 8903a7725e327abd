// The check that tells whether the tools' output reached its destination, and the tools' messages
// on standard error, in the words of their host (platform::tool_conventions).
#pragma once

#include <cstdarg>
#include <cstring>
#include <string_view>

#include "platform/exit_status.h"
#include "platform/port.h"
#include "platform/printable.h"
#include "tools/output.h"

namespace trivelox::tools {

// Prints on standard error, through the port.
inline void say(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  platform::print_error(format, arguments);
  va_end(arguments);
}

// Hands on what `out` gathered and tells whether all that was written to it arrived. When it did
// not, says on standard error which output of `program` was lost, and why.
template <class Out>
bool delivered(Out& out, const char* program, const char* what) {
  if (out.flush()) {
    return true;
  }
  if constexpr (platform::freestanding) {
    say(platform::tool_conventions().output_lost, program, what, "");
  } else {
    say(platform::tool_conventions().output_lost, program, what, std::strerror(out.cause()));
  }
  return false;
}

// `status` when everything written to `out` arrived, else status_output_lost.
template <class Out>
int finish_output(Out& out, const char* program, const char* what, int status) {
  return delivered(out, program, what) ? status : status_output_lost;
}

// Refuses a command line: what is wrong, the argument (shown without control bytes where the host
// has the memory to), then `usage`, the tool's summary of its command line where it gives one.
inline int usage_error(const char* program, const char* message, const char* argument,
                       const char* usage = "") {
  if constexpr (platform::freestanding) {
    say(platform::tool_conventions().usage_error, program, message, argument, program);
  } else {
    say(platform::tool_conventions().usage_error, program, message,
        platform::printable(argument).c_str(), program);
  }
  if (*usage != '\0') {
    say("%s", usage);
  }
  return status_usage;
}

// Whether `arg` is the option `name` as this host's users may spell it: as it is, or in upper
// case where the host takes that ("--HELP" for "--help"; not "--Help"). A `name` ending in '='
// is matched as the start of `arg` ("--frames=" of "--frames=0:1").
inline bool is_option(std::string_view arg, std::string_view name,
                      const platform::ToolConventions& host = platform::tool_conventions()) {
  if (name.ends_with('=')) {
    arg = arg.substr(0, name.size());
  }
  if (arg == name) {
    return true;
  }
  if (!host.upper_case_options || arg.size() != name.size()) {
    return false;
  }
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char upper = name[i] >= 'a' && name[i] <= 'z' ? char(name[i] - 'a' + 'A') : name[i];
    if (arg[i] != upper) {
      return false;
    }
  }
  return true;
}

// Whether `arg` asks for the help text: "--help" or "-h" as is_option takes them, or "/?" where
// the host takes that.
inline bool asks_for_help(std::string_view arg,
                          const platform::ToolConventions& host = platform::tool_conventions()) {
  return is_option(arg, "--help", host) || is_option(arg, "-h", host) ||
         (host.slash_help && arg == "/?");
}

}  // namespace trivelox::tools
