// The file that a program's argument names, for the standard library's streams and file system
// calls, where the host has them (not WebAssembly's): on Windows opened by its wide name, elsewhere
// by the argument's bytes. Each such port defines it in its port.cpp.
#pragma once

#include <filesystem>
#include <string>

namespace trivelox::platform {

// `name` is an argument as utf8_arguments (platform/port.h) gives it.
std::filesystem::path argument_path(const std::string& name);

}  // namespace trivelox::platform
