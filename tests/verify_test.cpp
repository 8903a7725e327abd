#include "tools/verify.h"

#include <gtest/gtest.h>

#include <memory>

#include "tools/known_digests.h"

namespace trivelox::verify {
namespace {

// One value of one triangle changed, as a wrong build or a faulty unit would change it.
struct Fault {
  int frame;
  int triangle;
  std::size_t byte;
};

TEST(Verify, AChangedValueFailsTheVerdictAndNamesItsFrame) {
  const Fault faults[] = {{0, 0, 0}, {0, 1234, 95}, {1999, 1999, 40}};
  auto load = std::make_unique<Workload>();
  for (const Fault& fault : faults) {
    const WorkloadDigests digests = hash_workload(*load, [&](int f, int t, trace::Record& r) {
      if (f == fault.frame && t == fault.triangle) {
        r[fault.byte] ^= 1;  // the lowest bit of one byte: one value one ulp off
      }
    });
    const Verdict verdict = compare(digests, known_frame_digests());
    EXPECT_FALSE(verdict.pass) << "frame " << fault.frame;
    EXPECT_EQ(verdict.first_differing_frame, fault.frame);
    EXPECT_EQ(verdict.differing_frames, 1);
    EXPECT_NE(verdict.whole_run, known_whole_run);
  }
}

TEST(Verify, MissingFramesAreDifferences) {
  WorkloadDigests digests;
  digests.frames.resize(1500);
  const Verdict verdict = compare(digests, known_frame_digests());
  EXPECT_FALSE(verdict.pass);
  EXPECT_EQ(verdict.first_differing_frame, 0);
  EXPECT_EQ(verdict.differing_frames, 2000);
}

}  // namespace
}  // namespace trivelox::verify
