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
#include <type_traits>
#include <vector>

#include "driver/frame.h"
#include "driver/frame_loop.h"
#include "driver/trace_record.h"
#include "platform/port.h"
#include "platform/portable_sha256/portable_sha256.h"
#include "tools/known_digests.h"

namespace trivelox::verify {

using platform::Digest;

// The project's own SHA-256 with the port's interface, for a freestanding host (DOS), whose port
// has no SHA-256 of its own (platform::Sha256 keeps its state on the heap).
class PortableHash {
 public:
  void update(const unsigned char* bytes, std::size_t size) noexcept { hash_.update(bytes, size); }
  Digest finish() noexcept {
    static_assert(Digest().size() == platform::PortableSha256::digest_size);
    Digest digest{};
    hash_.finish(digest.data());
    return digest;
  }

 private:
  platform::PortableSha256 hash_;
};

// The hash the verifier takes on this host: the port's, or on a freestanding host the portable
// one.
using Sha256 = std::conditional_t<platform::freestanding, PortableHash, platform::Sha256>;

// A digest in lower-case hexadecimal, without a heap.
using HexDigest = std::array<char, 64>;
inline HexDigest hex_digits(const Digest& digest) noexcept {
  constexpr const char* digits = "0123456789abcdef";
  HexDigest hex{};
  for (std::size_t i = 0; i < digest.size(); ++i) {
    hex[2 * i] = digits[digest[i] >> 4];
    hex[2 * i + 1] = digits[digest[i] & 15];
  }
  return hex;
}
inline std::string_view view(const HexDigest& hex) noexcept {
  return {hex.data(), hex.size()};
}

inline std::string to_hex(const Digest& digest) {
  return std::string(view(hex_digits(digest)));
}

struct WorkloadDigests {
  std::vector<Digest> frames;  // one per frame, in order
  Digest whole_run{};          // of all frames' traces, concatenated
};

// The digests of the trace, as trivelox-trace writes it: each frame's, and the whole run's. Give
// it every record of a frame, each triangle once (record, then end_record once it is encoded),
// then end the frame. Hosted, the records may come in any order and are hashed in triangle order
// at the frame's end, from a frame's buffer on the heap; on a freestanding host (no heap) each is
// hashed as it ends, from one record's room: they must come in triangle order, as the frame loop
// gives them.
class TraceDigests {
 public:
  // The place of the triangle's record in the frame, to encode it in.
  trace::EncodedRecord& record(int triangle) noexcept {
    if constexpr (platform::freestanding) {
      (void)triangle;
      return one_;
    } else {
      return frame_[std::size_t(triangle)];
    }
  }

  // The triangle's record is encoded.
  void end_record() noexcept {
    if constexpr (platform::freestanding) {
      frame_hash_.update(one_.data(), one_.size());
      run_hash_.update(one_.data(), one_.size());
    }
  }

  // The digest of the frame's records, in triangle order; they count towards the whole run too.
  Digest end_frame() {
    if constexpr (!platform::freestanding) {
      const auto* bytes = frame_[0].data();
      frame_hash_.update(bytes, frame_bytes);
      run_hash_.update(bytes, frame_bytes);
    }
    return frame_hash_.finish();
  }

  // The digest of every frame ended so far, in order.
  Digest whole_run() { return run_hash_.finish(); }

 private:
  static constexpr std::size_t frame_bytes =
      std::size_t(triangle_count) * sizeof(trace::EncodedRecord);
  struct Frame {
    std::unique_ptr<trace::EncodedRecord[]> records{
        new trace::EncodedRecord[triangle_count]};  // not zero-filled
    trace::EncodedRecord& operator[](std::size_t i) noexcept { return records[i]; }
  };
  struct NoFrame {
    trace::EncodedRecord& operator[](std::size_t) noexcept;  // named in discarded code alone
  };
  [[no_unique_address]] std::conditional_t<platform::freestanding, NoFrame, Frame> frame_;
  trace::EncodedRecord one_;
  Sha256 frame_hash_;
  Sha256 run_hash_;
};

// Runs every frame of the workload (prepared here) through the benchmark's own frame loop and
// hashes each frame's trace as trivelox-trace writes it. `inspect(frame, triangle, record)` sees
// each encoded record before it is hashed; `frame_done(frame, digest)` each frame's digest. Returns
// the whole run's digest.
template <class Inspect, class FrameDone>
Digest hash_frames(Workload& load, Inspect&& inspect, FrameDone&& frame_done) {
  prepare_workload(load);
  TraceDigests hash;
  run_frames(
      load, 0, frame_count,
      [&](int f, int t, const TriangleWork& work) {
        trace::EncodedRecord& record = hash.record(t);
        trace::encode_record(work, record.data());
        inspect(f, t, record);
        hash.end_record();
      },
      [&](int f) {
        frame_done(f, hash.end_frame());
        return true;
      });
  return hash.whole_run();
}

// Runs every frame of the workload through the benchmark's own frame loop and hashes each frame's
// trace as trivelox-trace writes it. `inspect(frame, triangle, record)` sees each encoded record
// before it is hashed; the tool passes one that does nothing.
template <class Inspect>
WorkloadDigests hash_workload(Workload& load, Inspect&& inspect) {
  WorkloadDigests digests;
  digests.frames.reserve(frame_count);
  digests.whole_run = hash_frames(
      load, inspect, [&digests](int, const Digest& digest) { digests.frames.push_back(digest); });
  return digests;
}

// The verdict, gathered frame by frame without a heap: each frame's digest held to the known one
// (hexadecimal, indexed by frame) as it comes, then the whole run's.
class FrameCheck {
 public:
  explicit FrameCheck(std::span<const std::string_view> known) noexcept : known_(known) {}

  // The next frame's digest.
  void frame(const Digest& digest) noexcept {
    const std::size_t f = checked_++;
    if (!(f < known_.size() && view(hex_digits(digest)) == known_[f])) {
      differ(f);
    }
  }

  // The whole run's digest, after the last frame: a frame known but not run differs too.
  void finish(const Digest& whole_run) noexcept {
    for (std::size_t f = checked_; f < known_.size(); ++f) {
      differ(f);
    }
    whole_run_ = hex_digits(whole_run);
  }

  bool pass() const noexcept {
    return differing_frames_ == 0 && view(whole_run_) == known_whole_run;
  }
  int differing_frames() const noexcept { return differing_frames_; }
  int first_differing_frame() const noexcept { return first_differing_frame_; }
  const HexDigest& whole_run() const noexcept { return whole_run_; }

 private:
  void differ(std::size_t f) noexcept {
    ++differing_frames_;
    if (first_differing_frame_ < 0) {
      first_differing_frame_ = int(f);
    }
  }

  std::span<const std::string_view> known_;
  std::size_t checked_ = 0;
  int differing_frames_ = 0;
  int first_differing_frame_ = -1;
  HexDigest whole_run_{};
};

struct Verdict {
  bool pass = false;
  int differing_frames = 0;
  int first_differing_frame = -1;
  std::string whole_run;
};

// Frame digests in hexadecimal, indexed by frame.
inline Verdict compare(const WorkloadDigests& got, std::span<const std::string_view> known) {
  FrameCheck check(known);
  for (const Digest& digest : got.frames) {
    check.frame(digest);
  }
  check.finish(got.whole_run);
  return {check.pass(), check.differing_frames(), check.first_differing_frame(),
          std::string(view(check.whole_run()))};
}

}  // namespace trivelox::verify
