// Verification of the workload: each frame's trace hashed with SHA-256 and compared with the
// known-good digests.
#pragma once

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "driver/frame.h"
#include "platform/port.h"
#include "tools/known_digests.h"
#include "tools/trace_format.h"

namespace trivelox::verify {

using platform::Digest;
using platform::Sha256;

inline std::string to_hex(const Digest& digest) {
  std::string hex;
  char pair[3];
  for (unsigned char byte : digest) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    hex += pair;
  }
  return hex;
}

struct WorkloadDigests {
  std::vector<Digest> frames;  // one per frame, in order
  Digest whole_run{};          // of all frames' traces, concatenated
};

// Runs every frame of the workload through the benchmark's own frame loop and hashes each frame's
// trace as trivelox-trace writes it. `inspect(frame, triangle, record)` sees each encoded record
// before it is hashed; the tool passes one that does nothing.
template <class Inspect>
WorkloadDigests hash_workload(Workload& load, Inspect&& inspect) {
  prepare_workload(load);
  std::vector<unsigned char> frame_bytes(std::size_t(triangle_count) * trace::bytes_per_record);
  Sha256 frame_hash;
  Sha256 run_hash;
  WorkloadDigests digests;
  digests.frames.reserve(frame_count);
  for (int frame = 0; frame < frame_count; ++frame) {
    render_frame(load, frame, [&](int f, int t, const TriangleWork& work) {
      trace::Record record = trace::encode_record(work);
      inspect(f, t, record);
      std::copy(record.begin(), record.end(),
                frame_bytes.begin() + std::ptrdiff_t(t) * std::ptrdiff_t(record.size()));
    });
    frame_hash.update(frame_bytes.data(), frame_bytes.size());
    run_hash.update(frame_bytes.data(), frame_bytes.size());
    digests.frames.push_back(frame_hash.finish());
  }
  digests.whole_run = run_hash.finish();
  return digests;
}

struct Verdict {
  bool pass = false;
  int differing_frames = 0;
  int first_differing_frame = -1;
  std::string whole_run;
};

// Frame digests in hexadecimal, indexed by frame.
inline Verdict compare(const WorkloadDigests& got, const std::vector<std::string_view>& known) {
  Verdict verdict;
  verdict.whole_run = to_hex(got.whole_run);
  for (std::size_t f = 0; f < got.frames.size() || f < known.size(); ++f) {
    const bool same =
        f < got.frames.size() && f < known.size() && to_hex(got.frames[f]) == known[f];
    if (!same) {
      ++verdict.differing_frames;
      if (verdict.first_differing_frame < 0) {
        verdict.first_differing_frame = int(f);
      }
    }
  }
  verdict.pass = verdict.differing_frames == 0 && verdict.whole_run == known_whole_run;
  return verdict;
}

}  // namespace trivelox::verify
