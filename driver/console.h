// Console output: text-mode bytes handed to the host's console, one print at a time.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "driver/host.h"

namespace trivelox {

// Text mode: a line feed goes out as CR LF, a carriage return as itself. The translated text of
// one print is handed to the host in one write when it fits the buffer, so each print has
// reached the device when it returns.
template <Host H>
void print(H& host, std::initializer_list<std::string_view> pieces) noexcept {
  char bytes[512];
  std::size_t size = 0;
  for (std::string_view piece : pieces) {
    for (char c : piece) {
      if (size + 2 > sizeof bytes) {
        host.write_console(bytes, size);
        size = 0;
      }
      if (c == '\n') {
        bytes[size++] = '\r';
      }
      bytes[size++] = c;
    }
  }
  host.write_console(bytes, size);
}

template <Host H>
void print(H& host, std::string_view text) noexcept {
  print(host, {text});
}

}  // namespace trivelox
