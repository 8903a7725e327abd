// The real trivelox across local midnight: a time zone of its own puts midnight just ahead of the
// run's start, and the run is held (stopped) on its first progress dot until midnight has passed.
// (The Windows host takes its local time from the system's time zone, which no variable of one
// process changes, so there a test cannot move midnight next to a run.)
// Test label: port
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "expected_stream.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

constexpr std::int64_t seconds_per_day = 86400;

std::int64_t wall_now_ns() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// A POSIX time zone whose local midnight falls on the UTC second `midnight_utc` (seconds since
// the epoch): local time = UTC + east, the zone's offset written west of Greenwich.
std::string zone_with_midnight_at(std::int64_t midnight_utc) {
  std::int64_t east = (seconds_per_day - midnight_utc % seconds_per_day) % seconds_per_day;
  if (east > seconds_per_day / 2) {
    east -= seconds_per_day;
  }
  const std::int64_t west = -east;
  const std::int64_t size = west < 0 ? -west : west;
  char zone[32];
  std::snprintf(zone, sizeof zone, "TVX%c%02d:%02d:%02d", west < 0 ? '-' : '+', int(size / 3600),
                int(size / 60 % 60), int(size % 60));
  return zone;
}

struct HeldRun {
  bool held_before_midnight = false;   // the first dot came, and the run was stopped, in time
  std::string err;                     // all the program wrote to standard error
  int status = -1;                     // its exit status, or -1 where a signal ended it
  int signal = 0;                      // that signal
  std::chrono::nanoseconds elapsed{};  // from start to exit
  std::chrono::nanoseconds held{};     // how long it was stopped, at least
};

// Runs the program with local midnight `lead` ahead, stops it at its first progress dot, lets it
// go on once midnight is 0.3 s past, and reads the rest. A run whose first dot comes after
// midnight is let go at once.
HeldRun run_held_across_midnight(std::chrono::seconds lead) {
  HeldRun run;
  const std::int64_t midnight = (wall_now_ns() / 1'000'000'000) + 1 + lead.count();
  const std::string zone = "TZ=" + zone_with_midnight_at(midnight);

  std::vector<std::string> args;
  if (*TRIVELOX_EMULATOR != '\0') {
    args.push_back(TRIVELOX_EMULATOR);
  }
  args.push_back(TRIVELOX_PATH);
  std::vector<char*> argv;
  for (std::string& a : args) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string(*e).rfind("TZ=", 0) != 0) {
      env.push_back(*e);
    }
  }
  env.push_back(const_cast<char*>(zone.c_str()));
  env.push_back(nullptr);

  int ends[2] = {-1, -1};
  EXPECT_EQ(pipe(ends), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, ends[0]);
  pid_t pid = 0;
  const auto start = std::chrono::steady_clock::now();
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << argv[0];
    close(ends[0]);
    return run;
  }

  char buffer[4096];
  ssize_t n = 0;
  bool stopped = false;
  while ((n = read(ends[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
    if (n < 0) {
      continue;
    }
    run.err.append(buffer, std::size_t(n));
    if (!stopped && run.err.find('.') != std::string::npos) {
      stopped = true;
      kill(pid, SIGSTOP);
      const auto stop = std::chrono::steady_clock::now();
      run.held_before_midnight = wall_now_ns() < midnight * 1'000'000'000;
      while (run.held_before_midnight && wall_now_ns() < midnight * 1'000'000'000 + 300'000'000) {
        std::this_thread::sleep_for(10ms);
      }
      run.held = std::chrono::steady_clock::now() - stop;
      kill(pid, SIGCONT);
    }
  }
  close(ends[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.elapsed = std::chrono::steady_clock::now() - start;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return run;
}

TEST(ProgramAcrossMidnight, TimesARunThatPassesLocalMidnight) {
  EXPECT_EQ(zone_with_midnight_at(0), "TVX+00:00:00");
  EXPECT_EQ(zone_with_midnight_at(3600), "TVX+01:00:00");  // 01:00 UTC is midnight an hour west
  EXPECT_EQ(zone_with_midnight_at(seconds_per_day - 5430), "TVX-01:30:30");

  // A slow start (an emulator, a busy machine) gets a longer lead.
  HeldRun run;
  for (const auto lead : {1s, 4s, 16s}) {
    run = run_held_across_midnight(lead);
    if (run.held_before_midnight) {
      break;
    }
  }
  ASSERT_TRUE(run.held_before_midnight) << "the first dot came after midnight every time";
  EXPECT_EQ(run.status, 0) << "signal " << run.signal << "\n" << run.err;
  const std::string& head = trivelox::testing::stream_head;
  const std::string& tail = trivelox::testing::stream_tail;
  ASSERT_GT(run.err.size(), head.size() + tail.size()) << run.err;
  ASSERT_EQ(run.err.substr(0, head.size()), head) << run.err;
  ASSERT_EQ(run.err.substr(run.err.size() - tail.size()), tail) << run.err;
  const std::uint64_t rate =
      std::stoull(run.err.substr(head.size(), run.err.size() - head.size() - tail.size()));

  // The timed interval holds the stop and lies within the whole run: whole ticks n with
  // held - 1 tick <= n <= elapsed + 1 tick, and the rate 400000000 / n.
  const std::uint64_t held_ticks = std::uint64_t(run.held / 10ms);
  const std::uint64_t elapsed_ticks = std::uint64_t(run.elapsed / 10ms);
  EXPECT_GE(rate, 400000000 / (elapsed_ticks + 2))
      << "held " << run.held.count() << " ns, ran " << run.elapsed.count() << " ns";
  EXPECT_LE(rate, 400000000 / (held_ticks - 1))
      << "held " << run.held.count() << " ns, ran " << run.elapsed.count() << " ns";
}

}  // namespace
