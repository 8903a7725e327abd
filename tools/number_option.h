// A number given as an option's value, read the same way on every host (the freestanding one,
// which has no strtod, too).
#pragma once

#include <optional>
#include <string_view>

namespace trivelox::tools {

// `text` as a whole number (or, where `fraction`, a decimal one: digits with at most one '.')
// within [low, high]; nothing for anything else. At most 12 characters, so that every digit is
// exact in a double and the value is the decimal's nearest double, as strtod gives it.
inline std::optional<double> number_in(std::string_view text, double low, double high,
                                       bool fraction) {
  if (text.empty() || text.size() > 12) {
    return std::nullopt;
  }
  double digits = 0;
  double scale = 1;
  bool point = false;
  bool digit = false;
  for (const char c : text) {
    if (c == '.' && fraction && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      digit = true;
      digits = digits * 10 + (c - '0');
      if (point) {
        scale *= 10;
      }
    } else {
      return std::nullopt;
    }
  }
  const double value = digits / scale;
  if (!digit || !(value >= low && value <= high)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace trivelox::tools
