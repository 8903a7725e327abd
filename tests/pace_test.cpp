// The pace on many CPUs: the frames counted and the seconds measured are those the threads
// really rendered and ran, over more than one round of the 2000 frames.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "driver/frame_loop.h"
#include "driver/trace_record.h"
#include "tools/pace.h"

namespace trivelox::verify {
namespace {

TEST(Verify, FramesAtOnceAreCountedOverEveryRoundForTheTimeTheThreadsRan) {
  auto single = std::make_unique<Workload>();
  const double one_round = time_frame_loop(*single);
  ASSERT_GT(one_round, 0.0);
  const auto loads = std::make_unique<ThreadWorkload[]>(1);
  // Long enough for about four rounds of the frames at that pace; twice as long again where a
  // busy machine gave the thread less than one round (a count that restarts with each round
  // never passes one, and meets the limit).
  RunAtOnce run;
  double asked = 4 * one_round;
  for (;; asked *= 2) {
    const auto start = std::chrono::steady_clock::now();
    run = render_at_once({loads.get(), 1}, asked);
    const double whole =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(run.seconds, asked);
    EXPECT_LE(run.seconds, whole);
    ASSERT_EQ(run.thread_frames.size(), 1u);
    if (run.frames > frame_count || asked > 10) {
      break;
    }
  }
  EXPECT_EQ(run.frames, run.thread_frames[0]);
  EXPECT_GT(run.frames, frame_count) << "in " << asked << " s, one round taking " << one_round;
  // The workload is at the frame the count says: no frame was counted twice or left out.
  const int last = int((run.frames - 1) % frame_count);
  run_frames(*single, last, last + 1);
  EXPECT_EQ(trace::encode_record(loads[0].load.work), trace::encode_record(single->work))
      << run.frames << " frames counted";
}

}  // namespace
}  // namespace trivelox::verify
