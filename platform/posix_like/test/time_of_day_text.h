// A time of day in hundredths since midnight as the host tests show it: "HH:MM:SS.CC".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace trivelox::platform {

inline std::string time_of_day_text(std::uint32_t hundredths) {
  char text[32];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u.%02u", unsigned(hundredths / 360000),
                unsigned(hundredths / 6000 % 60), unsigned(hundredths / 100 % 60),
                unsigned(hundredths % 100));
  return text;
}

}  // namespace trivelox::platform
