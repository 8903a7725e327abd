// The known-good SHA-256 of each frame's workload trace, from an independent implementation.
#pragma once

#include <string_view>
#include <vector>

namespace trivelox::verify {

const std::vector<std::string_view>& known_frame_digests();

}  // namespace trivelox::verify
