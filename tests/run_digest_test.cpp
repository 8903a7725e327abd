// The benchmark's own run, checked pass by pass against the known-good results.
// Test label: target
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver/benchmark.h"
#include "driver/trace_record.h"
#include "fake_host.h"
#include "tools/known_digests.h"
#include "tools/verify.h"

namespace trivelox {
namespace {

using testing::FakeHost;

constexpr std::uint64_t passes_per_frame = triangle_count;
constexpr std::uint64_t passes_per_run = passes_per_frame * frame_count;

// Hashes each frame's records as the trace writes them, with the verifier's own digests, and
// checks that the passes come in order: every triangle of every frame once, frame by frame.
struct RecordHasher {
  std::uint64_t passes = 0;
  std::string first_out_of_order;
  verify::TraceDigests hash;
  verify::WorkloadDigests digests;

  void operator()(int frame, int triangle, const TriangleWork& work) {
    const std::uint64_t expected =
        std::uint64_t(frame) * passes_per_frame + std::uint64_t(triangle);
    if (expected != passes && first_out_of_order.empty()) {
      first_out_of_order = "pass " + std::to_string(passes) + " was frame " +
                           std::to_string(frame) + ", triangle " + std::to_string(triangle);
    }
    ++passes;
    trace::encode_record(work, hash.record(triangle).data());
    if (triangle == triangle_count - 1) {
      digests.frames.push_back(hash.end_frame());
    }
  }
};

TEST(RunBenchmark, RendersEveryTriangleOfEveryFrameOnceInOrderWithTheKnownResults) {
  FakeHost host({100, 101});
  auto bench = std::make_unique<Benchmark>();
  auto hasher = std::make_unique<RecordHasher>();
  run_benchmark(*bench, host, *hasher);

  EXPECT_EQ(hasher->passes, passes_per_run);
  EXPECT_EQ(hasher->first_out_of_order, "");
  hasher->digests.whole_run = hasher->hash.whole_run();
  const verify::Verdict verdict = verify::compare(hasher->digests, verify::known_frame_digests());
  EXPECT_TRUE(verdict.pass) << verdict.differing_frames << " frames differ, the first is frame "
                            << verdict.first_differing_frame;
}

}  // namespace
}  // namespace trivelox
