// The machine's pace: rounds of the benchmark's whole frame loop timed on a steady clock, on one
// thread, then on one thread per usable CPU at once, each on a workload of its own; and the score
// they give, with whether the machine was busy while they ran.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "driver/frame.h"
#include "tools/round_score.h"

namespace trivelox::verify {

// How many rounds to time: at least `rounds`, and more until `seconds` of them have passed.
struct RoundsAsked {
  int rounds = 5;
  double seconds = 1.0;
};

// The rounds one thread timed, each one run of the benchmark's frame loop on a steady clock: the
// workload prepared (untimed), then all 2000 frames as the program renders them, with no observer
// and no prints.
struct Rounds {
  std::vector<double> seconds;  // of each round, in order
  // The thread's processor time over the rounds' time on the steady clock, in %: less than 100
  // when it waited for a CPU while they ran. Absent where the host cannot tell.
  std::optional<double> on_cpu_percent;
};

// Rounds of the frame loop on the calling thread, as many as `asked` says.
Rounds time_rounds(Workload& load, const RoundsAsked& asked);
// The same, with the thread's processor time read from `processor_seconds` (seconds, negative
// where unknown, as platform::thread_cpu_seconds gives it) in place of the host's.
using ProcessorSeconds = double (*)() noexcept;
Rounds time_rounds(Workload& load, const RoundsAsked& asked, ProcessorSeconds processor_seconds);

// Starts a thread running `work`, or throws std::system_error as std::thread does.
using ThreadStarter = std::thread (*)(std::function<void()> work);
std::thread start_thread(std::function<void()> work);

// Rounds timed on many threads at once.
struct RoundsAtOnce {
  std::vector<Rounds> threads;  // of each thread that started, in workload order
  bool pinned = false;          // each of them kept on a CPU of its own
  double seconds = 0;           // from their common start to the last one's end
  // A thread the system would not start (a limit on processes or memory) is none of the run's;
  // why the first of them could not, "" when every one started.
  std::string refused;
};

// One thread per workload, each kept on the CPU of `cpus` at its place where `cpus` has one for
// each workload (else where the system puts it), preparing its workload, then all released
// together, each timing `rounds` rounds of the frame loop on its own. The workloads whose threads
// cannot start are left out.
RoundsAtOnce time_rounds_at_once(std::span<ThreadWorkload> loads, std::span<const int> cpus,
                                 int rounds, ThreadStarter start = start_thread);

// What rounds give: each one's triangles per second, their median and how far apart they are,
// (highest - lowest) / median, in %.
struct Score {
  std::vector<double> rounds;
  double median = 0;
  double spread_percent = 0;
};

// The score of one thread's rounds.
Score score_of(const Rounds& rounds);
// The score of threads at once: for each round, the sum of every thread's triangles per second
// in that round. Empty when no thread ran.
Score score_at_once(const RoundsAtOnce& run);

// The least share of their time that the threads at once had their CPUs, in %: absent where the
// host cannot tell (or no thread ran).
std::optional<double> least_on_cpu_percent(const RoundsAtOnce& run);

// How much of their time a thread may go without its CPU before the report can no longer vouch
// for the score (and how far rounds may disagree: round_score.h).
inline constexpr double vouched_on_cpu_percent = 95.0;

// The machine's pace: rounds on one thread, then on `threads` at once (one per usable CPU). On
// one CPU the second is the first, by definition, and is not timed again.
struct Pace {
  Rounds one_core;
  int threads = 1;  // asked for; all_cpus.threads has those that started
  RoundsAtOnce all_cpus;
  // Whether all CPUs were timed at once: not on one CPU, where all_cpus is empty and the one-core
  // run stands.
  bool all_cpus_timed() const { return threads > 1; }
};

// Whether the machine was busy while the pace was timed, and why: "" when it was not.
std::string busy_reason(const Pace& pace);

}  // namespace trivelox::verify
