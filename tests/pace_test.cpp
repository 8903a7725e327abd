// The pace on many CPUs: the frames counted and the seconds measured are those the threads
// really rendered and ran, over more than one round of the 2000 frames.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "tools/pace.h"

namespace trivelox::verify {
namespace {

TEST(Verify, FramesAtOnceAreCountedOverEveryRoundForTheTimeTheThreadsRan) {
  auto single = std::make_unique<Workload>();
  const double one_round = time_frame_loop(*single);
  ASSERT_GT(one_round, 0.0);
  // Long enough for about four rounds of the frames at that pace.
  const double asked = 4 * one_round;
  const auto loads = std::make_unique<ThreadWorkload[]>(1);
  const auto start = std::chrono::steady_clock::now();
  const RunAtOnce run = render_at_once({loads.get(), 1}, asked);
  const double whole =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(run.seconds, asked);
  EXPECT_LE(run.seconds, whole);
  ASSERT_EQ(run.thread_frames.size(), 1u);
  EXPECT_EQ(run.frames, run.thread_frames[0]);
  // At the single run's pace the thread renders about 8000 frames; at a quarter of it, 2000.
  const double expected = frame_count * run.seconds / one_round;
  EXPECT_GT(double(run.frames), frame_count) << "expected about " << expected;
  EXPECT_LT(double(run.frames), 3 * expected);
}

}  // namespace
}  // namespace trivelox::verify
