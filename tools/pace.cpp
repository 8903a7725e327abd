#include "tools/pace.h"
#include "tools/round_score.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

#include "driver/frame_loop.h"
#include "kernel/barrier.h"
#include "platform/fpu.h"
#include "platform/machine.h"

namespace trivelox::verify {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_between(Clock::time_point start, Clock::time_point stop) {
  return std::chrono::duration<double>(stop - start).count();
}

Score score_of_rounds(std::vector<double> rounds) {
  Score score;
  std::vector<double> sorted = rounds;
  score.median = median_of(sorted);
  score.spread_percent = spread_percent_of(rounds, score.median);
  score.rounds = std::move(rounds);
  return score;
}

std::string percent_text(double percent) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %%", percent);
  return text;
}

// The timed rounds on one thread: their times on the steady clock, and the thread's processor
// time over the same stretches. Not inlined, so that the machine code check finds its loop.
[[gnu::noinline]] Rounds run_rounds(
    Workload& load, int at_least, double seconds,
    ProcessorSeconds processor_seconds = platform::thread_cpu_seconds) {
  Rounds rounds;
  double wall = 0;
  double cpu = 0;
  bool cpu_known = true;
  while (int(rounds.seconds.size()) < at_least || wall < seconds) {
    prepare_workload(load);
    const double cpu_start = processor_seconds();
    const auto start = Clock::now();
    run_frames(load, 0, frame_count);
    clobber_memory();
    const double round = seconds_between(start, Clock::now());
    const double cpu_end = processor_seconds();
    cpu_known = cpu_known && cpu_start >= 0 && cpu_end >= 0;
    cpu += cpu_end - cpu_start;
    wall += round;
    rounds.seconds.push_back(round);
  }
  if (cpu_known && wall > 0) {
    rounds.on_cpu_percent = std::min(100.0, cpu / wall * 100);
  }
  return rounds;
}

}  // namespace

Rounds time_rounds(Workload& load, const RoundsAsked& asked) {
  return time_rounds(load, asked, platform::thread_cpu_seconds);
}

Rounds time_rounds(Workload& load, const RoundsAsked& asked, ProcessorSeconds processor_seconds) {
  return run_rounds(load, std::max(1, asked.rounds), asked.seconds, processor_seconds);
}

std::thread start_thread(std::function<void()> work) {
  return std::thread(std::move(work));
}

RoundsAtOnce time_rounds_at_once(std::span<ThreadWorkload> loads, std::span<const int> cpus,
                                 int rounds, ThreadStarter start) {
  const bool pin = cpus.size() >= loads.size();
  // Every thread takes its CPU and prepares its workload, then waits for the start: the clock
  // starts there.
  std::mutex gate;
  std::condition_variable changed;
  std::size_t prepared = 0;
  std::size_t pinned = 0;
  bool started = false;
  std::vector<Rounds> timed(loads.size());
  std::vector<std::thread> threads;
  threads.reserve(loads.size());
  RoundsAtOnce run;
  for (std::size_t i = 0; i < loads.size(); ++i) {
    try {
      threads.push_back(start([&, i] {
        const bool on_its_cpu = pin && platform::pin_this_thread(cpus[i]);
        platform::reset_fpu();  // a new thread's setting is the host's, not the start-up's
        prepare_workload(loads[i].load);
        {
          std::unique_lock lock(gate);
          ++prepared;
          pinned += on_its_cpu;
          changed.notify_all();
          changed.wait(lock, [&] { return started; });
        }
        timed[i] = run_rounds(loads[i].load, rounds, 0);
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
    run.pinned = !threads.empty() && pinned == threads.size();
  }
  changed.notify_all();
  for (std::thread& thread : threads) {
    thread.join();
  }
  run.seconds = threads.empty() ? 0 : seconds_between(start_time, Clock::now());
  timed.resize(threads.size());
  run.threads = std::move(timed);
  return run;
}

Score score_of(const Rounds& rounds) {
  std::vector<double> each;
  for (double seconds : rounds.seconds) {
    each.push_back(triangles_per_second(frame_count, seconds));
  }
  return score_of_rounds(std::move(each));
}

Score score_at_once(const RoundsAtOnce& run) {
  std::size_t count = run.threads.empty() ? 0 : run.threads.front().seconds.size();
  for (const Rounds& thread : run.threads) {
    count = std::min(count, thread.seconds.size());
  }
  std::vector<double> sums(count, 0.0);
  for (const Rounds& thread : run.threads) {
    for (std::size_t k = 0; k < count; ++k) {
      sums[k] += triangles_per_second(frame_count, thread.seconds[k]);
    }
  }
  return score_of_rounds(std::move(sums));
}

std::optional<double> least_on_cpu_percent(const RoundsAtOnce& run) {
  std::optional<double> least;
  for (const Rounds& thread : run.threads) {
    if (thread.on_cpu_percent && (!least || *thread.on_cpu_percent < *least)) {
      least = thread.on_cpu_percent;
    }
  }
  return least;
}

std::string busy_reason(const Pace& pace) {
  std::string reason;
  const auto add = [&reason](const std::string& text) {
    reason += (reason.empty() ? "" : "; ") + text;
  };
  const Score one = score_of(pace.one_core);
  if (one.spread_percent > vouched_spread_percent) {
    add("the rounds on one core were " + percent_text(one.spread_percent) + " apart");
  }
  if (pace.one_core.on_cpu_percent && *pace.one_core.on_cpu_percent < vouched_on_cpu_percent) {
    add("one core had its CPU for " + percent_text(*pace.one_core.on_cpu_percent) +
        " of its rounds");
  }
  if (!pace.all_cpus_timed() || pace.all_cpus.threads.empty()) {
    return reason;
  }
  const Score all = score_at_once(pace.all_cpus);
  if (all.spread_percent > vouched_spread_percent) {
    add("the rounds on all CPUs were " + percent_text(all.spread_percent) + " apart");
  }
  const std::optional<double> least = least_on_cpu_percent(pace.all_cpus);
  if (least && *least < vouched_on_cpu_percent) {
    add("the threads could not run side by side: one had its CPU for " + percent_text(*least) +
        " of its rounds");
  }
  return reason;
}

}  // namespace trivelox::verify
