// The known-good SHA-256 digests of the workload trace, from an independent implementation: of
// the whole run (all frames' traces in order) and of each frame's trace.
#pragma once

#include <span>
#include <string_view>

namespace trivelox::verify {

extern const std::string_view known_whole_run;

// A table in static storage, which a program without a heap can have too.
std::span<const std::string_view> known_frame_digests();

}  // namespace trivelox::verify
