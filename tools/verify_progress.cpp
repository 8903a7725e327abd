#include "tools/verify_progress.h"

#include <algorithm>
#include <system_error>

#include "driver/frame.h"

namespace trivelox::verify {

Progress::Progress(std::FILE* out, bool shown, std::chrono::milliseconds delay,
                   std::chrono::milliseconds interval, int (*columns)() noexcept)
    : out_(out), delay_(delay), interval_(interval), columns_(columns) {
  if (!shown) {
    return;
  }
  // Without a thread of its own (the system may refuse one) nothing is shown.
  try {
    start_thread();
  } catch (const std::system_error&) {
  }
}

void Progress::start_thread() {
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
    std::fprintf(out_, "\r%*s\r", std::min(width_, room()), "");
    std::fflush(out_);
  }
}

int Progress::room() const {
  const int columns = columns_();
  // A line as wide as the terminal would move the cursor to the next row on some terminals.
  return columns > 0 ? columns - 1 : 79;
}

void Progress::show() {
  const int room = this->room();
  if (room < minimum_room) {
    return;  // too narrow for a line that says anything
  }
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
  width = std::clamp(width, 0, std::min(room, int(sizeof line) - 1));
  line[width] = '\0';
  // Blanks over what is left of a longer line before.
  const int before = std::min(width_, room);
  std::fprintf(out_, "\r%s%*s", line, before > width ? before - width : 0, "");
  std::fflush(out_);
  width_ = std::max(width_, width);
}

}  // namespace trivelox::verify
