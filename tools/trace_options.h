// trivelox-trace's frame range argument, "A:B": frames A to B-1 of the workload.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>

#include "driver/frame.h"

namespace trivelox::trace {

struct FrameRange {
  int first = 0;
  int end = frame_count;  // one past the last frame
};

// A whole decimal number of digits only: no sign (not even "-0"), nothing before or after it.
inline std::optional<int> parse_int(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  if (text.empty() || text[0] < '0' || text[0] > '9') {
    return std::nullopt;
  }
  const auto [ptr, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || ptr != end) {
    return std::nullopt;
  }
  return value;
}

// "A:B" with 0 <= A <= B <= frame_count; A == B is an empty range.
inline std::optional<FrameRange> parse_frame_range(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    return std::nullopt;
  }
  const std::optional<int> first = parse_int(text.substr(0, colon));
  const std::optional<int> end = parse_int(text.substr(colon + 1));
  if (!first || !end || *first < 0 || *first > *end || *end > frame_count) {
    return std::nullopt;
  }
  return FrameRange{*first, *end};
}

}  // namespace trivelox::trace
