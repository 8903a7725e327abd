// The library's flags as it reads them, and the values it would mishandle, refused before it
// reads them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace trivelox::bench {

// The value the library takes for --NAME: the last --NAME=VALUE on the command line, else the
// environment variable of the same name in capitals, else none.
std::optional<std::string> library_flag(std::span<char* const> args, std::string_view name);

// Refuses, with a message, a value on the command line or in the environment that the library
// would abort on, run for hours on, misread, or let overwrite this program's context.
bool library_flags_acceptable(std::span<char* const> args);

// Makes the context's keys and values, from the command line and the environment, and the
// program's name printable (platform::printable) before the library reads them: it writes them
// into its JSON and to the terminal as they are.
void make_context_printable(int argc, char** argv);

}  // namespace trivelox::bench
