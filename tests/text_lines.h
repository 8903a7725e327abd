// A program's text output as the tests read it: line by line.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace trivelox::testing {

// The lines of `text`, without their line feeds.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

}  // namespace trivelox::testing
