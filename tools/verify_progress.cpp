#include "tools/verify_progress.h"

#include <algorithm>

#include "driver/frame.h"

namespace trivelox::verify {

Progress::Progress(std::FILE* out, bool shown, std::chrono::milliseconds delay,
                   std::chrono::milliseconds interval)
    : out_(out), delay_(delay), interval_(interval) {
  if (!shown) {
    return;
  }
  thread_ = std::thread([this] {
    std::unique_lock lock(mutex_);
    if (wake_.wait_for(lock, delay_, [this] { return done_; })) {
      return;
    }
    do {
      show();
    } while (!wake_.wait_for(lock, interval_, [this] { return done_; }));
  });
}

Progress::~Progress() {
  if (!thread_.joinable()) {
    return;
  }
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  wake_.notify_one();
  thread_.join();
  if (width_ > 0) {
    std::fprintf(out_, "\r%*s\r", width_, "");
    std::fflush(out_);
  }
}

void Progress::show() {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_)
          .count();
  const int frames = frames_.load(std::memory_order_relaxed);
  char line[128];
  int width = 0;
  if (frames >= 0) {
    width = std::snprintf(line, sizeof line, "trivelox-verify: %s, frame %d of %d (%lld s)",
                          what_.load(std::memory_order_relaxed), frames, frame_count,
                          static_cast<long long>(seconds));
  } else {
    width = std::snprintf(line, sizeof line, "trivelox-verify: %s (%lld s)",
                          what_.load(std::memory_order_relaxed), static_cast<long long>(seconds));
  }
  // Blanks over what is left of a longer line before.
  std::fprintf(out_, "\r%s%*s", line, width_ > width ? width_ - width : 0, "");
  std::fflush(out_);
  width_ = std::max(width_, width);
}

}  // namespace trivelox::verify
