// A trace known to be good, made by trivelox-trace on another machine (trivelox-verify
// --against FILE): the frames it holds, recognised by their known-good digests, and the first
// value of a differing frame that differs from it.
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "driver/frame.h"
#include "driver/frame_loop.h"
#include "driver/trace_record.h"
#include "tools/verify_report.h"

namespace trivelox::verify {

inline constexpr std::size_t bytes_per_frame =
    std::size_t(triangle_count) * trace::bytes_per_record;

class ReferenceTrace {
 public:
  // Opens the binary trace at `path` and checks that it holds whole frames, the first of them
  // one of the known-good frames. Returns "" when it does, else what is wrong with it. A file
  // that cannot be sought in (a pipe, a FIFO, a process substitution) is read as a stream: its
  // first frame now, the rest as far as a frame asked for later.
  std::string open(const std::string& path);

  const std::string& path() const { return path_; }
  int first_frame() const { return first_; }
  // The frame after the last one the file holds; of a stream, after the last one read so far.
  long long end_frame() const { return first_ + frames_; }

  // The records of frame `frame`, checked against its known-good digest, into `bytes`. Returns ""
  // or what is wrong: the file does not hold the frame, or holds other values for it.
  std::string read_frame(int frame, std::vector<unsigned char>& bytes);

 private:
  // Reads the next frame's bytes; false when the file ends first (short_by_ says how far).
  bool read_next(std::vector<unsigned char>& bytes);

  std::ifstream in_;
  std::string path_;
  bool stream_ = false;
  int first_ = 0;                           // the frame that the file begins with
  long long frames_ = 0;                    // how many frames it holds (a stream: read so far)
  std::size_t got_ = 0;                     // bytes of the last frame read, whole or not
  std::vector<unsigned char> first_bytes_;  // a stream's first frame, kept
};

// Renders frame `frame` again, each record seen by `inspect` as the verdict's run saw it, and
// compares its records with `reference`, the same frame's known-good records: the first value
// that differs, if any.
template <class Inspect>
std::optional<ValueDifference> first_value_difference(Workload& load, int frame,
                                                      const std::vector<unsigned char>& reference,
                                                      Inspect&& inspect) {
  std::optional<ValueDifference> found;
  prepare_workload(load);
  run_frames(load, frame, frame + 1, [&](int f, int t, const TriangleWork& work) {
    trace::EncodedRecord record = trace::encode_record(work);
    inspect(f, t, record);
    const unsigned char* good = reference.data() + std::size_t(t) * trace::bytes_per_record;
    for (std::size_t i = 0; i < trace::values_per_record && !found; ++i) {
      const std::uint32_t here = trace::decode_bits(record.data(), i);
      const std::uint32_t known = trace::decode_bits(good, i);
      if (here != known) {
        found = ValueDifference{f, t, int(i), here, known, {}};
      }
    }
  });
  return found;
}

// For the verdict's first differing frame, if any: that frame's known-good records from
// `reference`, and the first value that differs from them as the frame is rendered again (each
// record seen by `inspect`), with the file it came from; or why there is none.
template <class Inspect>
void find_known_good_value(ReferenceTrace& reference, Workload& load, Findings& findings,
                           Inspect&& inspect) {
  const int frame = findings.verdict.first_differing_frame;
  if (frame < 0) {
    return;
  }
  std::vector<unsigned char> good;
  findings.against_problem = reference.read_frame(frame, good);
  if (!findings.against_problem.empty()) {
    return;
  }
  findings.difference = first_value_difference(load, frame, good, inspect);
  if (findings.difference) {
    findings.difference->source = reference.path();
  } else {
    findings.against_problem = "frame " + std::to_string(frame) + " matches '" + reference.path() +
                               "' when rendered again: its values are not the same from one run "
                               "to the next";
  }
}

}  // namespace trivelox::verify
