// That the verifier is working, shown on a terminal while a run takes more than a moment: one
// line on standard error, rewritten in place and cleared at the end. Where standard error is no
// terminal nothing is written, so that scripts see no change.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace trivelox::verify {

class Progress {
 public:
  // Shows the line on `out` once `delay` has passed, and then every `interval`, when `shown`.
  Progress(std::FILE* out, bool shown, std::chrono::milliseconds delay = std::chrono::seconds(1),
           std::chrono::milliseconds interval = std::chrono::milliseconds(250));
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
  void show();

  std::FILE* out_;
  std::chrono::milliseconds delay_;
  std::chrono::milliseconds interval_;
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
