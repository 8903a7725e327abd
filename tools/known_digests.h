// The known-good SHA-256 digests of the workload trace, from an independent implementation: of
// the whole run (all frames' traces in order) and of each frame's trace.
#pragma once

#include <string_view>
#include <vector>

namespace trivelox::verify {

extern const std::string_view known_whole_run;

const std::vector<std::string_view>& known_frame_digests();

}  // namespace trivelox::verify
