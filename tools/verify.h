// Verification of the workload: each frame's trace hashed with SHA-256 and compared with the
// known-good digests.
#pragma once

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/frame.h"
#include "driver/frame_loop.h"
#include "driver/trace_record.h"
#include "platform/port.h"
#include "tools/known_digests.h"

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

// The digests of the trace, as trivelox-trace writes it: each frame's, and the whole run's. Give
// it every record of a frame (in any order, each triangle once), then end the frame.
class TraceDigests {
 public:
  // The place of the triangle's record in the frame, to encode it in.
  trace::EncodedRecord& record(int triangle) noexcept { return frame_[std::size_t(triangle)]; }

  // The digest of the frame's records, in triangle order; they count towards the whole run too.
  Digest end_frame() {
    const auto* bytes = frame_[0].data();
    frame_hash_.update(bytes, frame_bytes);
    run_hash_.update(bytes, frame_bytes);
    return frame_hash_.finish();
  }

  // The digest of every frame ended so far, in order.
  Digest whole_run() { return run_hash_.finish(); }

 private:
  static constexpr std::size_t frame_bytes =
      std::size_t(triangle_count) * sizeof(trace::EncodedRecord);
  std::unique_ptr<trace::EncodedRecord[]> frame_{
      new trace::EncodedRecord[triangle_count]};  // not zero-filled
  Sha256 frame_hash_;
  Sha256 run_hash_;
};

// Runs every frame of the workload through the benchmark's own frame loop and hashes each frame's
// trace as trivelox-trace writes it. `inspect(frame, triangle, record)` sees each encoded record
// before it is hashed; the tool passes one that does nothing.
template <class Inspect>
WorkloadDigests hash_workload(Workload& load, Inspect&& inspect) {
  prepare_workload(load);
  TraceDigests hash;
  WorkloadDigests digests;
  digests.frames.reserve(frame_count);
  run_frames(
      load, 0, frame_count,
      [&](int f, int t, const TriangleWork& work) {
        trace::EncodedRecord& record = hash.record(t);
        trace::encode_record(work, record.data());
        inspect(f, t, record);
      },
      [&](int) {
        digests.frames.push_back(hash.end_frame());
        return true;
      });
  digests.whole_run = hash.whole_run();
  return digests;
}

struct Verdict {
  bool pass = false;
  int differing_frames = 0;
  int first_differing_frame = -1;
  std::string whole_run;
};

// Frame digests in hexadecimal, indexed by frame.
inline Verdict compare(const WorkloadDigests& got, std::span<const std::string_view> known) {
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
