// What the Linux port knows of its C library, glibc: its name and version for the reports, and its
// standard output as a variable that a program may set (glibc documents it), which the bench's
// help is gathered through.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/port.h"

#if defined(__GLIBC__)
#include <gnu/libc-version.h>
#endif

namespace trivelox::platform {

std::string c_library_description() {
#if defined(__GLIBC__)
  return std::string("glibc ") + gnu_get_libc_version();
#else
  return "unknown C library";
#endif
}

std::string gather_printed(void (*print)()) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* const memory = open_memstream(&text, &size);
  if (memory == nullptr) {
    print();
    return {};
  }
  std::FILE* const real = stdout;
  stdout = memory;
  print();
  stdout = real;
  std::fclose(memory);
  std::string gathered(text, size);
  std::free(text);
  return gathered;
}

}  // namespace trivelox::platform
