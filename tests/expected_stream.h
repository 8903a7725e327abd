// The bytes a whole run writes to the console, around the rate in decimal digits.
#pragma once

#include <string>

namespace trivelox::testing {

inline const std::string stream_head = "\r\nTRIVELOX by the Trivelox project\r\n\r\n\r" +
                                       std::string(51, ' ') + "]\r[" + std::string(50, '.') +
                                       "\r\n\r\nThis computer FPU can render up to ";
inline const std::string stream_tail = " triangles per second\r\n";

}  // namespace trivelox::testing
