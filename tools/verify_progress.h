// That the verifier is working, shown on a terminal while a run takes more than a moment: one
// line on standard error, rewritten in place and cleared at the end, cut to the terminal's width
// (a line that wraps cannot be rewritten in place), and not shown on a terminal too narrow for it.
// Where standard error is no terminal nothing is written, so that scripts see no change.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/port.h"

namespace trivelox::verify {

class Progress {
 public:
  // Shows the line on `out` once `delay` has passed, and then every `interval`, when `shown`, in
  // the width that `columns` gives at that moment (0: unknown, taken as 80).
  Progress(std::FILE* out, bool shown, std::chrono::milliseconds delay = std::chrono::seconds(1),
           std::chrono::milliseconds interval = std::chrono::milliseconds(250),
           int (*columns)() noexcept = platform::error_terminal_columns);

  // The fewest columns a line is shown in.
  static constexpr int minimum_room = 20;
  ~Progress();  // clears the line it showed
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // What the run does now (a string that outlives the run), and how many of its frames are done.
  void step(const char* what) noexcept {
    what_.store(what, std::memory_order_relaxed);
    frames_.store(-1, std::memory_order_relaxed);
  }
  void frames_done(int frames) noexcept { frames_.store(frames, std::memory_order_relaxed); }

 private:
  void start_thread();
  int room() const;  // the columns a line may take
  void show();

  std::FILE* out_;
  std::chrono::milliseconds delay_;
  std::chrono::milliseconds interval_;
  int (*columns_)() noexcept;
  std::atomic<const char*> what_{"starting"};
  std::atomic<int> frames_{-1};
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  int width_ = 0;  // of the line shown last
  std::thread thread_;
};

}  // namespace trivelox::verify
