// The real trivelox executable, run as a user runs it, in good and hostile surroundings.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "child_process.h"
#include "expected_stream.h"
#include "platform/exit_status.h"
#include "platform/fpu.h"

namespace {

using trivelox::status_success;
using trivelox::testing::ChildRun;
using trivelox::testing::Outcome;
using trivelox::testing::run_program;
using trivelox::testing::Sink;

constexpr std::uint64_t numerator = 400000000;

std::uint64_t hundredths(std::chrono::nanoseconds t) {
  return std::uint64_t(t.count()) / 10'000'000;
}

// The whole stream: title, empty bar, 50 dots, result line; the rate in plain decimal digits.
// Returns the rate, or nothing when the stream is not whole.
std::optional<std::uint64_t> whole_stream_rate(const Outcome& o, const char* what) {
  const std::string& head = trivelox::testing::stream_head;
  const std::string& tail = trivelox::testing::stream_tail;
  if (o.err.size() <= head.size() + tail.size() || o.err.substr(0, head.size()) != head ||
      o.err.substr(o.err.size() - tail.size()) != tail) {
    ADD_FAILURE() << what << ": not a whole stream:\n" << o.err;
    return std::nullopt;
  }
  const std::string rate = o.err.substr(head.size(), o.err.size() - head.size() - tail.size());
  if (!(rate.size() <= 9 && rate.find_first_not_of("0123456789") == std::string::npos &&
        (rate == "0" || rate[0] != '0') && std::stoull(rate) <= numerator)) {
    ADD_FAILURE() << what << ": rate '" << rate << "'";
    return std::nullopt;
  }
  return std::stoull(rate);
}

// The printed rate R is 400000000 / n, truncated, for a whole number n of ticks: the n with
// 400000000 / (n + 1) < R <= 400000000 / n. The clock counts from a tick edge to the end reading,
// so n cannot exceed the hundredths the child took, give or take the reading's own tick. And the
// frames are nearly all the child's processor time past its start-up and lie inside the timed
// interval, which ran for at most n + 1 ticks: n is at least half the hundredths of that time,
// less a tick.
void expect_a_figure_the_time_allows(std::uint64_t rate, const Outcome& o,
                                     std::chrono::nanoseconds start_up, const char* what) {
  const std::uint64_t fewest_ticks = numerator / (rate + 1) + 1;
  const std::uint64_t most_ticks = rate == 0 ? UINT64_MAX : numerator / rate;
  EXPECT_LE(fewest_ticks, hundredths(o.elapsed) + 1)
      << what << ": rate " << rate << " in " << o.elapsed.count() << " ns";
  const std::chrono::nanoseconds work = std::max(o.cpu - start_up, std::chrono::nanoseconds{});
  EXPECT_GE(most_ticks + 1, hundredths(work) / 2)
      << what << ": rate " << rate << " after " << o.cpu.count() << " ns of processor time, "
      << start_up.count() << " ns of it a start-up";
}

// Test label: port
TEST(Program, CompletesTheRunAndPrintsAFigureItsTimeAllows) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    Sink err;
  } cases[] = {
      // The first case's processor time is the yardstick of a whole run.
      {"standard error a file", {}, Sink::captured},
      {"arguments, ignored", {"--help", "-v", "frames=1"}, Sink::captured},
      {"standard error a full non-blocking pipe, slowly drained", {}, Sink::slow_nonblocking_pipe},
      {"standard error closed", {}, Sink::closed},
      {"standard error on a full device", {}, Sink::full_device},
      {"standard error a pipe without reader", {}, Sink::broken_pipe},
      {"standard error a file past the file-size limit", {}, Sink::past_size_limit},
  };
  // What a program of this port spends on starting and ending: one that only prints its version.
  // The rest of a run's processor time is its work, whatever the start-up costs (under an
  // emulator or Wine, as much as a whole run natively) and however busy the machine is.
  const std::chrono::nanoseconds start_up =
      run_program(TRIVELOX_TRACE_PATH, ChildRun{{"--version"}}).cpu;
  const auto work = [start_up](const Outcome& o) {
    return std::max(o.cpu - start_up, std::chrono::nanoseconds{});
  };
  std::optional<std::chrono::nanoseconds> whole_run_work;
  for (const auto& c : cases) {
    if (const std::string why = trivelox::testing::host_lacks(c.err); !why.empty()) {
      std::printf("%s: not run: %s\n", c.name, why.c_str());
      continue;
    }
    const Outcome o = run_program(TRIVELOX_PATH, ChildRun{c.args, Sink::captured, c.err});
    EXPECT_EQ(o.signal, 0) << c.name;
    EXPECT_EQ(o.status, status_success) << c.name;
    EXPECT_EQ(o.out, "") << c.name << ": nothing goes to standard output";
    if (!whole_run_work) {
      // The yardstick's stream is whole (checked below): it rendered every frame.
      whole_run_work = work(o);
    }
    // A run that quits at a failed write, before its frames, does hardly any work.
    EXPECT_GE(work(o) * 4, *whole_run_work)
        << c.name << ": " << o.cpu.count() << " ns of processor time, a whole run "
        << (*whole_run_work + start_up).count() << " ns, a start-up " << start_up.count() << " ns";
    if (c.err == Sink::past_size_limit) {
      const auto room = std::size_t(trivelox::testing::size_limit_room);
      EXPECT_EQ(o.err, trivelox::testing::stream_head.substr(0, room))
          << c.name << ": what fitted below the limit";
    }
    if (c.err == Sink::captured || c.err == Sink::slow_nonblocking_pipe) {
      if (const auto rate = whole_stream_rate(o, c.name)) {
        expect_a_figure_the_time_allows(*rate, o, start_up, c.name);
      }
    }
  }
}

// Each program started in a process whose floating-point setting another library changed before
// main: the program's own start-up gives the unit the run's setting, which is still in force at
// its exit, and what it computes is what it computes from a clean start.
// Test label: target (the start-up setting)
TEST(ProgramStartUp, EveryProgramReplacesASettingChangedBeforeMain) {
#if !defined(TRIVELOX_FPU_PRELOAD)
  GTEST_SKIP() << "no library can be loaded into a program here before its main: a statically "
                  "linked build takes no preloaded library, and Windows has no preloading";
#else
  const struct {
    const char* name;
    const char* path;
    std::vector<std::string> args;
    bool bits_shown;  // its standard output holds the workload's bits
    bool whole_verifier_run;
  } programs[] = {
    {"trivelox", TRIVELOX_PATH, {}, false, false},
    {"trivelox-trace", TRIVELOX_TRACE_PATH, {"--frames", "0:1"}, true, false},
    {"trivelox-verify", TRIVELOX_VERIFY_PATH, {}, false, true},  // its verdict is the bits'
#if defined(TRIVELOX_BENCH_PATH)
    {"trivelox-bench",
     TRIVELOX_BENCH_PATH,
     {"--benchmark_filter=BM_set_view$", "--benchmark_min_time=0.001"},
     false,
     false},
#endif
  };
  const std::string report =
      ::testing::TempDir() + "trivelox_fpu_report_" + std::to_string(std::random_device{}());
  const char* asan = std::getenv("ASAN_OPTIONS");
  // AddressSanitizer's runtime would refuse to come second after the preloaded library.
  const std::string asan_options =
      std::string(asan ? asan : "") + (asan ? ":" : "") + "verify_asan_link_order=0";
  // Under an emulator the variable goes to the emulated program alone.
  const bool emulated = *TRIVELOX_EMULATOR != '\0';
  const std::string preload_variable = emulated ? "QEMU_SET_ENV" : "LD_PRELOAD";
  const std::string preload =
      emulated ? std::string("LD_PRELOAD=") + TRIVELOX_FPU_PRELOAD : TRIVELOX_FPU_PRELOAD;
  for (const auto& p : programs) {
    if (*p.path == '\0') {
      continue;  // not built for this target (no SHA-256 library)
    }
    if (emulated && p.whole_verifier_run) {
      // Its start-up is the other programs' (tested here) and its whole work runs once under an
      // emulator, in Verify.ThisBuildPassesWithStatusSuccess.
      std::printf("%s: not run under an emulator\n", p.name);
      continue;
    }
    std::remove(report.c_str());
    trivelox::testing::set_environment("TRIVELOX_FPU_REPORT", report.c_str());
    trivelox::testing::set_environment("ASAN_OPTIONS", asan_options.c_str());
    trivelox::testing::set_environment(preload_variable, preload.c_str());
    const Outcome changed = run_program(p.path, {p.args});
    trivelox::testing::set_environment(preload_variable, nullptr);
    trivelox::testing::set_environment("ASAN_OPTIONS", asan);
    trivelox::testing::set_environment("TRIVELOX_FPU_REPORT", nullptr);

    std::ifstream file(report);
    unsigned before_main = 0;
    unsigned at_exit = 0;
    file >> std::hex >> before_main >> at_exit;
    EXPECT_TRUE(file) << p.name << ": the preloaded library reported nothing";
    EXPECT_NE(before_main, trivelox::platform::expected_fpu_setting())
        << p.name << ": the setting was not changed";
    EXPECT_EQ(at_exit, trivelox::platform::expected_fpu_setting())
        << p.name << ": the setting in force at exit, 0x" << std::hex << at_exit;
    EXPECT_EQ(changed.status, 0) << p.name << ":\n" << changed.err;
    if (p.bits_shown) {
      const Outcome clean = run_program(p.path, {p.args});
      EXPECT_EQ(clean.status, 0) << p.name << ":\n" << clean.err;
      EXPECT_EQ(changed.out.size(), clean.out.size()) << p.name;
      EXPECT_TRUE(changed.out == clean.out) << p.name << ": the trace's bits differ";
    }
    std::remove(report.c_str());
  }
#endif
}

}  // namespace
