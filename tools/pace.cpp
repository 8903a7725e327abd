#include "tools/pace.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "driver/frame_loop.h"
#include "kernel/barrier.h"
#include "platform/fpu.h"

namespace trivelox::verify {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_between(Clock::time_point start, Clock::time_point stop) {
  return std::chrono::duration<double>(stop - start).count();
}

}  // namespace

double triangles_per_second(double frames, double seconds) {
  return seconds > 0 ? frames * double(triangle_count) / seconds : 0;
}

double time_frame_loop(Workload& load) {
  prepare_workload(load);
  const auto start = Clock::now();
  run_frames(load, 0, frame_count);
  clobber_memory();
  return seconds_between(start, Clock::now());
}

std::thread start_thread(std::function<void()> work) {
  return std::thread(std::move(work));
}

RunAtOnce render_at_once(std::span<ThreadWorkload> loads, double seconds, ThreadStarter start) {
  // Every thread prepares its workload, then waits for the start: the clock starts there.
  std::mutex gate;
  std::condition_variable changed;
  std::size_t prepared = 0;
  bool started = false;
  std::atomic<bool> stop{seconds <= 0};  // no time: one frame each
  std::vector<long long> frames(loads.size());
  std::vector<std::thread> threads;
  threads.reserve(loads.size());
  RunAtOnce run;
  for (std::size_t i = 0; i < loads.size(); ++i) {
    try {
      threads.push_back(start([&, &own = loads[i].load, &done = frames[i]] {
        platform::reset_fpu();  // a new thread's setting is the host's, not the start-up's
        prepare_workload(own);
        {
          std::unique_lock lock(gate);
          ++prepared;
          changed.notify_all();
          changed.wait(lock, [&] { return started; });
        }
        const auto go_on = [&](int) {
          ++done;
          return !stop.load(std::memory_order_relaxed);
        };
        do {
          run_frames(own, 0, frame_count, NoObserver{}, go_on);
        } while (!stop.load(std::memory_order_relaxed));
        clobber_memory();
      }));
    } catch (const std::system_error& e) {
      run.refused = e.what();
      break;
    }
  }
  Clock::time_point start_time;
  {
    std::unique_lock lock(gate);
    changed.wait(lock, [&] { return prepared == threads.size(); });
    started = true;
    start_time = Clock::now();
  }
  changed.notify_all();
  if (!threads.empty()) {
    std::this_thread::sleep_until(start_time + std::chrono::duration<double>(seconds));
  }
  stop.store(true, std::memory_order_relaxed);
  for (std::thread& thread : threads) {
    thread.join();
  }
  run.seconds = threads.empty() ? 0 : seconds_between(start_time, Clock::now());
  frames.resize(threads.size());
  for (long long n : frames) {
    run.frames += n;
  }
  run.thread_frames = std::move(frames);
  return run;
}

}  // namespace trivelox::verify
