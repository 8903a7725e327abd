// trivelox-bench's own text and figures, run as a user runs it: its help, its version, the build
// it reports with its results, and the whole machine's figure on several threads.
// Test label: port
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "affinity.h"
#include "build_info.h"
#include "child_process.h"
#include "platform/exit_status.h"
#include "platform/host_info.h"
#include "platform/machine.h"
#include "text_lines.h"

namespace {

using trivelox::status_success;
using trivelox::testing::ChildRun;
using trivelox::testing::lines_of;
using trivelox::testing::Outcome;
using trivelox::testing::run_program;

Outcome run_bench(std::vector<std::string> args) {
  Outcome o = run_program(TRIVELOX_BENCH_PATH, ChildRun{std::move(args)});
  EXPECT_EQ(o.status, status_success) << o.err;
  return o;
}

// The string value of `key` in the first object of JSON text that has it, unescaped.
std::string json_string(const std::string& json, const std::string& key) {
  const std::string opening = "\"" + key + "\": \"";
  std::size_t i = json.find(opening);
  if (i == std::string::npos) {
    return "(no " + key + ")";
  }
  std::string value;
  for (i += opening.size(); i < json.size() && json[i] != '"'; ++i) {
    if (json[i] == '\\') {
      ++i;
    }
    value += json[i];
  }
  return value;
}

// Every number that follows `key` in JSON text, in order.
std::vector<double> json_numbers(const std::string& json, const std::string& key) {
  std::vector<double> values;
  const std::string opening = "\"" + key + "\": ";
  for (std::size_t i = json.find(opening); i != std::string::npos; i = json.find(opening, i + 1)) {
    values.push_back(std::stod(json.substr(i + opening.size())));
  }
  return values;
}

TEST(Bench, HelpNamesTheProgramListsEveryBenchmarkThenTheLibraryFlags) {
  const std::string help = run_bench({"--help"}).out;
  EXPECT_EQ(help.rfind("Usage: trivelox-bench", 0), 0u) << help;
  const std::size_t library_flags = help.find("[--benchmark_filter=<regex>]");
  ASSERT_NE(library_flags, std::string::npos) << help;

  std::set<std::string> families;
  for (const std::string& name : lines_of(run_bench({"--benchmark_list_tests"}).out)) {
    families.insert(name.substr(0, name.find('/')));
  }
  ASSERT_GE(families.size(), 7u);
  for (const std::string& family : families) {
    const std::size_t listed = help.find("  " + family);
    EXPECT_NE(listed, std::string::npos) << family << " is not in the help";
    EXPECT_LT(listed, library_flags) << family << " comes after the library's flags";
  }
  EXPECT_NE(help.find("Library was built as DEBUG"), std::string::npos) << "explained in the help";
  EXPECT_NE(help.find("Exit status"), std::string::npos);
}

TEST(Bench, VersionGivesTheProjectVersionAndCommit) {
  const std::vector<std::string> version = lines_of(run_bench({"--version"}).out);
  ASSERT_FALSE(version.empty());
  const std::string commit =
      std::string(TRIVELOX_GIT_COMMIT) + (TRIVELOX_TREE_MODIFIED ? ", modified" : "");
  EXPECT_EQ(version[0], std::string_view(TRIVELOX_GIT_COMMIT).empty()
                            ? "trivelox-bench " TRIVELOX_VERSION
                            : "trivelox-bench " TRIVELOX_VERSION " (commit " + commit + ")");
  ASSERT_GE(version.size(), 2u);
  EXPECT_EQ(version[1].rfind("built with ", 0), 0u) << version[1];
}

TEST(Bench, ResultsCarryTheBuildThatProducedThem) {
  const std::string json = run_bench({"--benchmark_filter=BM_set_view$",
                                      "--benchmark_min_time=0.001", "--benchmark_format=json"})
                               .out;
  namespace platform = trivelox::platform;
  const platform::MachineIdentity machine = platform::machine_identity();
  const struct {
    const char* key;
    std::string value;
  } expected[] = {
      {"trivelox_version", TRIVELOX_VERSION},
      {"trivelox_build_type", TRIVELOX_BUILD_TYPE},
      {"trivelox_build_flags", TRIVELOX_BUILD_FLAGS},
      {"trivelox_compiler", platform::compiler_description()},
      {"trivelox_architecture", platform::architecture_description()},
      {"trivelox_cpu_model", machine.cpu_model},
      {"trivelox_logical_cpus", std::to_string(machine.logical_cpus)},
      {"trivelox_os", machine.os},
      {"trivelox_kernel", machine.kernel},
      {"trivelox_c_library", platform::c_library_description()},
  };
  for (const auto& e : expected) {
    EXPECT_EQ(json_string(json, e.key), e.value) << e.key;
  }
  if (*TRIVELOX_GIT_COMMIT != '\0') {
    EXPECT_EQ(json_string(json, "trivelox_commit"), TRIVELOX_GIT_COMMIT);
  }
  EXPECT_NE(json_string(json, "trivelox_fpu").find(" in force"), std::string::npos);
}

// Under taskset, in a container: the thread counts stop at the CPUs the program may use, the
// fewer of its affinity and of a CPU quota.
TEST(Bench, ThreadCountsStopAtTheUsableCpus) {
  for (int limit : {1, 2, 3}) {
    const trivelox::testing::LimitedAffinity limited(limit);
    ASSERT_GE(limited.cpus(), 1);
    const int usable = limited.usable();
    ASSERT_GE(usable, 1);
    std::vector<std::string> listed;
    for (const std::string& name : lines_of(run_bench({"--benchmark_list_tests"}).out)) {
      if (name.rfind("BM_frame_threads/", 0) == 0) {
        listed.push_back(name);
      }
    }
    std::vector<std::string> expected;
    for (int n : {1, 2, 3}) {
      if (n <= usable && (n != 3 || usable == 3)) {
        expected.push_back("BM_frame_threads/real_time/threads:" + std::to_string(n));
      }
    }
    EXPECT_EQ(listed, expected) << "limited to " << limited.cpus() << ", " << usable << " usable";
  }
}

// Each benchmark run in JSON results, in order: its name and the number that follows `key` in it.
std::vector<std::pair<std::string, double>> runs(const std::string& json, const std::string& key) {
  std::vector<std::pair<std::string, double>> result;
  const std::string opening = "\"name\": \"";
  for (std::size_t i = json.find(opening); i != std::string::npos;) {
    const std::size_t next = json.find(opening, i + 1);
    const std::string run = json.substr(i, next == std::string::npos ? next : next - i);
    const std::vector<double> value = json_numbers(run, key);
    result.emplace_back(json_string(run, "name"), value.empty() ? -1.0 : value[0]);
    i = next;
  }
  return result;
}

// Items per second over one iteration's processor time: what one iteration of each benchmark
// does, in triangles, vertices or views.
TEST(Bench, EachBenchmarksItemsPerIterationAreWhatOneIterationDoes) {
  const std::string json = run_bench({"--benchmark_filter=^BM_[a-z_]+$",
                                      "--benchmark_min_time=0.001", "--benchmark_format=json"})
                               .out;
  EXPECT_EQ(json_string(json, "time_unit"), "ns");
  const auto cpu_ns = runs(json, "cpu_time");
  const auto rate = runs(json, "items_per_second");
  const struct {
    const char* name;
    double items;
  } expected[] = {
      {"BM_set_view", 1},      {"BM_project_vertex", 1}, {"BM_setup_and_evaluate_gradients", 1},
      {"BM_triangle_pass", 1}, {"BM_frame", 2000},       {"BM_plain_port_frame", 2000},
  };
  ASSERT_EQ(cpu_ns.size(), std::size(expected)) << json;
  ASSERT_EQ(rate.size(), std::size(expected)) << json;
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(rate[i].first, expected[i].name);
    EXPECT_NEAR(rate[i].second * cpu_ns[i].second * 1e-9, expected[i].items,
                expected[i].items * 0.01)
        << expected[i].name;
  }
}

// Every thread renders its own workload in its own storage: under ThreadSanitizer, frames on two
// threads at once touch no byte that the other writes (threads sharing one workload would write
// the same records unsynchronised, and the sanitizer reports each such race). The sanitizer's
// build has rows for two CPUs however many the machine has: the race is found from the order of
// the accesses, on one CPU as on two.
TEST(Bench, ThreadsWriteNoStorageInCommonUnderThreadSanitizer) {
#if !defined(TRIVELOX_BENCH_THREAD_SANITIZER_PATH)
  GTEST_SKIP() << "no ThreadSanitizer here: a cross or sanitizer build, or a compiler whose "
                  "runtime does not run";
#else
  const Outcome o =
      run_program(TRIVELOX_BENCH_THREAD_SANITIZER_PATH,
                  ChildRun{{"--benchmark_filter=BM_frame_threads/real_time/threads:2$",
                            "--benchmark_min_time=0.001"}});
  EXPECT_EQ(o.status, status_success) << o.err;
  EXPECT_NE(o.out.find("BM_frame_threads/real_time/threads:2 "), std::string::npos) << o.out;
  EXPECT_EQ(o.err.find("ThreadSanitizer"), std::string::npos) << o.err;
#endif
}

#if !defined(_WIN32)
// The library writes the program's name into its JSON as it is: a name with a control byte or a
// byte that is not UTF-8 is written as \xNN, as the context's keys and values are. (A Windows
// file name holds neither.)
TEST(Bench, AProgramNameWithControlBytesIsWrittenPrintable) {
  const std::string copy =
      ::testing::TempDir() + "trivelox-bench-\x1b[2J\xff-" + std::to_string(std::random_device{}());
  std::filesystem::copy_file(TRIVELOX_BENCH_PATH, copy);
  const Outcome o =
      run_program(copy, ChildRun{{"--benchmark_filter=BM_set_view$", "--benchmark_min_time=0.001",
                                  "--benchmark_format=json"}});
  std::filesystem::remove(copy);
  EXPECT_EQ(o.status, status_success) << o.err;
  EXPECT_NE(o.out.find(R"(trivelox-bench-\\x1B[2J\\xFF-)"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find('\x1b'), std::string::npos) << o.out;
}
#endif

// A build whose plain port skips each frame's first triangle, which leaves each frame's last
// triangle as it was: the self-check over every triangle finds it, says where, and nothing runs.
TEST(Bench, APlainPortThatDiffersEndsWithStatusOneAndNothingRun) {
  const std::string results =
      ::testing::TempDir() + "trivelox_differs_" + std::to_string(std::random_device{}()) + ".json";
  std::remove(results.c_str());
  const Outcome o =
      run_program(TRIVELOX_BENCH_PLAIN_PORT_DIFFERS_PATH,
                  ChildRun{{"--benchmark_filter=BM_set_view$", "--benchmark_min_time=0.001",
                            "--benchmark_out=" + results}});
  EXPECT_EQ(o.status, trivelox::status_mismatch) << o.err;
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err.find("the plain port differs from the benchmark in frame 1, triangle 0,"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(o.err.find("BM_set_view"), std::string::npos) << o.err;
  std::FILE* file = std::fopen(results.c_str(), "r");
  EXPECT_EQ(file, nullptr) << "a results file was written";
  if (file != nullptr) {
    std::fclose(file);
    std::remove(results.c_str());
  }
}

// Thread counts 1, 2, 4, ... up to the usable CPUs, and on each, items per second are the whole
// machine's triangles per wall-clock second: 2000 triangles per frame over the wall-clock time of
// one frame of the machine (the library's time per iteration, iterations of all threads counted).
TEST(Bench, FramesOnEveryThreadCountGiveTheMachinesTrianglesPerSecond) {
  const std::string json = run_bench({"--benchmark_filter=BM_frame_threads",
                                      "--benchmark_min_time=0.001", "--benchmark_format=json"})
                               .out;
  const int cores = std::max(1, trivelox::platform::usable_cpus());
  std::vector<double> expected_threads;
  for (int n = 1; n < cores; n *= 2) {
    expected_threads.push_back(n);
  }
  expected_threads.push_back(cores);
  EXPECT_EQ(json_numbers(json, "threads"), expected_threads) << json;

  EXPECT_EQ(json_string(json, "time_unit"), "ns");
  const std::vector<double> wall_ns = json_numbers(json, "real_time");
  const std::vector<double> rate = json_numbers(json, "items_per_second");
  ASSERT_EQ(wall_ns.size(), expected_threads.size());
  ASSERT_EQ(rate.size(), expected_threads.size());
  for (std::size_t i = 0; i < rate.size(); ++i) {
    EXPECT_NEAR(rate[i] * wall_ns[i] * 1e-9, 2000.0, 1.0) << expected_threads[i] << " threads";
  }
}

#ifdef TRIVELOX_THREAD_REFUSAL_PRELOAD
// On two CPUs the bench starts one thread before the run, to see what the system allows, and the
// library one more for the two-thread row. Refused before the run, the row is left out; refused
// by the library mid-run, the run ends there with the rows before it and a status of its own,
// never an abort, whether the thread or its memory was refused, and says so when the rows could
// not be written either. Any other exception there is no refusal: it ends the run as it would
// anywhere, by the usual abort with its message, not with the refusal's status. (A test build of
// the bench that has rows for two CPUs on any machine.)
TEST(Bench, AThreadRefusedLeavesOutOrCutsShortTheRowNeverAborts) {
  using trivelox::testing::Sink;
  const struct {
    const char* allowed;
    const char* refusal;  // TRIVELOX_THREAD_REFUSAL: how the preloaded library refuses
    Sink out;
    int status;  // -1: ended by SIGABRT
    std::vector<const char*> messages;
  } cases[] = {
      {"0",
       nullptr,
       Sink::captured,
       status_success,
       {"BM_frame_threads/real_time/threads:2 left out: the system starts 1 threads at once "
        "here, not 2"}},
      {"1", nullptr, Sink::captured, trivelox::status_run_cut_short, {"the run is cut short"}},
      {"1",
       "bad_alloc",
       Sink::captured,
       trivelox::status_run_cut_short,
       {"the run is cut short: the library could not start a thread or find memory "
        "(std::bad_alloc); the rows before this one stand\n"}},
      {"1",
       nullptr,
       Sink::full_device,
       trivelox::status_run_cut_short,
       {"trivelox-bench: the results could not be written to standard output: No space left on "
        "device\n",
        "the run is cut short"}},
      {"1",
       "runtime_error",
       Sink::captured,
       -1,
       {"an exception that is no refusal, thrown by the test's preload"}},
  };
  const char* asan = std::getenv("ASAN_OPTIONS");
  // AddressSanitizer's runtime would refuse to come second after the preloaded library.
  const std::string asan_options =
      std::string(asan ? asan : "") + (asan ? ":" : "") + "verify_asan_link_order=0";
  // Under an emulator the preloaded library goes to the emulated program alone.
  const bool emulated = *TRIVELOX_EMULATOR != '\0';
  const std::string variable = emulated ? "QEMU_SET_ENV" : "LD_PRELOAD";
  for (const auto& c : cases) {
    const std::string what =
        std::string(c.allowed) + " allowed, refused by " + (c.refusal ? c.refusal : "EAGAIN");
    const std::string preload = emulated
                                    ? std::string("LD_PRELOAD=") + TRIVELOX_THREAD_REFUSAL_PRELOAD
                                    : TRIVELOX_THREAD_REFUSAL_PRELOAD;
    trivelox::testing::set_environment("TRIVELOX_THREADS_ALLOWED", c.allowed);
    trivelox::testing::set_environment("TRIVELOX_THREAD_REFUSAL", c.refusal);
    trivelox::testing::set_environment("ASAN_OPTIONS", asan_options.c_str());
    trivelox::testing::set_environment(variable, preload.c_str());
    const Outcome o = run_program(
        TRIVELOX_BENCH_TWO_CPUS_PATH,
        ChildRun{{"--benchmark_filter=BM_frame_threads", "--benchmark_min_time=0.001"}, c.out});
    trivelox::testing::set_environment(variable, nullptr);
    trivelox::testing::set_environment("ASAN_OPTIONS", asan);
    trivelox::testing::set_environment("TRIVELOX_THREAD_REFUSAL", nullptr);
    trivelox::testing::set_environment("TRIVELOX_THREADS_ALLOWED", nullptr);
    EXPECT_EQ(o.status, c.status) << what << ", signal " << o.signal << "\n" << o.err;
    EXPECT_EQ(o.signal, c.status == -1 ? SIGABRT : 0) << what;
    for (const char* message : c.messages) {
      EXPECT_NE(o.err.find(message), std::string::npos) << what << ": no '" << message << "' in\n"
                                                        << o.err;
    }
    EXPECT_EQ(o.err.find("cut short") != std::string::npos,
              c.status == trivelox::status_run_cut_short)
        << what << "\n"
        << o.err;
    if (c.out == Sink::captured) {
      EXPECT_NE(o.out.find("BM_frame_threads/real_time/threads:1 "), std::string::npos) << o.out;
      EXPECT_EQ(o.out.find("threads:2 "), std::string::npos) << o.out;
    }
  }
}
#endif

}  // namespace

#if defined(TRIVELOX_PORT_CHECK_PATH)
// The yardstick's check times the loop, the yardstick and both builds of the C port, each
// checked to store the plain port's bits first; a port left out or refused would leave the
// comparison without its reference.
TEST(Bench, ThePortCheckTimesTheLoopTheYardstickAndBothBuildsOfTheCPort) {
  const Outcome o =
      run_program(TRIVELOX_PORT_CHECK_PATH,
                  ChildRun{{"--benchmark_min_time=0.001", "--benchmark_format=json"}});
  ASSERT_EQ(o.status, status_success) << o.err;
  std::set<std::string> names;
  const std::string opening = "\"name\": \"";
  for (std::size_t i = o.out.find(opening); i != std::string::npos;
       i = o.out.find(opening, i + 1)) {
    const std::size_t start = i + opening.size();
    names.insert(o.out.substr(start, o.out.find('"', start) - start));
  }
  EXPECT_EQ(names, (std::set<std::string>{"BM_frame", "BM_plain_port_frame", "BM_c_port_o2_frame",
                                          "BM_c_port_o3_frame"}));
  for (double rate : json_numbers(o.out, "items_per_second")) {
    EXPECT_GT(rate, 0);
  }
  EXPECT_EQ(json_numbers(o.out, "items_per_second").size(), 4u);
}
#endif

#if defined(TRIVELOX_PORT_CHECK_C_PORT_DIFFERS_PATH)
// A port check whose C port, at -O3, stores the last value of each frame's last pass one step
// off from frame 1 on: its check of every value over more frames than the first finds it, names
// the build, the frame and the value, and nothing is timed.
TEST(Bench, APortCheckWhoseCPortDiffersEndsWithTheMismatchStatusAndNothingRun) {
  const Outcome o = run_program(TRIVELOX_PORT_CHECK_C_PORT_DIFFERS_PATH,
                                ChildRun{{"--benchmark_min_time=0.001"}});
  EXPECT_EQ(o.status, trivelox::status_mismatch) << o.err;
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err.find("BM_c_port_o3_frame differs from the plain port in frame 1, stored value "
                       "41 of the last triangle"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(o.err.find("BM_frame"), std::string::npos) << o.err;
}
#endif
