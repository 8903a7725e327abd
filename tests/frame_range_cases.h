// The frame range argument's cases, in one place: the parser's test takes each, and the status
// table runs trivelox-trace on each one it must refuse.
#pragma once

#include <optional>

#include "tools/trace_options.h"

namespace trivelox::testing {

struct FrameRangeCase {
  const char* name;  // letters, digits and underscores
  const char* text;
  std::optional<trace::FrameRange> range;  // none: refused
};

inline constexpr FrameRangeCase frame_range_cases[] = {
    {"whole_run", "0:2000", trace::FrameRange{0, 2000}},
    {"first", "0:1", trace::FrameRange{0, 1}},
    {"last", "1999:2000", trace::FrameRange{1999, 2000}},
    {"empty", "3:3", trace::FrameRange{3, 3}},  // empty, and accepted
    {"empty_at_the_end", "2000:2000", trace::FrameRange{2000, 2000}},
    {"leading_zeros", "007:010", trace::FrameRange{7, 10}},
    {"past_the_end", "0:2001", std::nullopt},
    {"empty_past_the_end", "2001:2001", std::nullopt},
    {"negative", "-1:5", std::nullopt},
    {"reversed", "5:4", std::nullopt},
    {"not_numbers", "a:b", std::nullopt},
    {"no_end", "3:", std::nullopt},
    {"no_start", ":3", std::nullopt},
    {"colon_alone", ":", std::nullopt},
    {"empty_text", "", std::nullopt},
    {"no_colon", "3", std::nullopt},
    {"two_colons", "1:2:3", std::nullopt},
    {"plus_sign", "+1:2", std::nullopt},
    {"leading_blank", " 1:2", std::nullopt},
    {"trailing_blank", "1:2 ", std::nullopt},
    {"decimal_point", "1.0:2", std::nullopt},
    {"hexadecimal", "0x1:2", std::nullopt},
    {"start_beyond_int", "4294967296:1", std::nullopt},  // beyond int, not wrapped round
    {"end_beyond_int", "0:4294967297", std::nullopt},
};

}  // namespace trivelox::testing
