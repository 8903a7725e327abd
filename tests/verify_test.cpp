// Test label: port
#include "tools/verify.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "affinity.h"
#include "build_info.h"
#include "c_library.h"
#include "child_process.h"
#include "driver/frame_loop.h"
#include "driver/trace_record.h"
#include "output_capture.h"
#include "platform/exit_status.h"
#include "platform/host_info.h"
#include "platform/machine.h"
#include "platform/printable.h"
#include "platform/processor.h"
#include "tools/known_digests.h"
#include "tools/verify_report.h"

namespace trivelox::verify {
namespace {

struct Delivered {
  int status;
  std::string text;
};

// Rounds of the frame loop, each taking the seconds given, on a thread that had its CPU
// `on_cpu` % of the time.
Rounds rounds_of(std::vector<double> seconds, std::optional<double> on_cpu = 99.5) {
  return {std::move(seconds), on_cpu};
}

// What the verifier found: the verdict, five rounds of `one_core_seconds` on one core, and five
// of `all_cpus_round` on each of `threads` CPUs at once.
Findings found(const Verdict& verdict, double one_core_seconds, int threads = 2,
               double all_cpus_round = 0.2) {
  Findings f;
  f.verdict = verdict;
  f.pace.one_core = rounds_of(std::vector<double>(5, one_core_seconds));
  f.pace.threads = threads;
  if (threads > 1) {
    f.pace.all_cpus.threads.assign(std::size_t(threads),
                                   rounds_of(std::vector<double>(5, all_cpus_round)));
    f.pace.all_cpus.pinned = true;
    f.pace.all_cpus.seconds = 5 * all_cpus_round;
  }
  return f;
}

// The report as the verifier writes it, and the exit status it ends with.
Delivered report(const Findings& findings, Format format = Format::text) {
  testing::captured_output.clear();
  tools::Output out(true, testing::capture_output);
  Delivered d{deliver_report(out, findings, format), testing::captured_output};
  return d;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// One value of one triangle changed, as a wrong build or a faulty unit would change it.
struct Fault {
  int frame;
  int triangle;
  std::size_t byte;
  const char* trace_command;  // the command that the report offers for the frame's values
};

TEST(Verify, AChangedValueFailsAsAMismatchAndNamesItsFrame) {
  const Fault faults[] = {{0, 0, 0, "trivelox-trace --frames 0:1 --text"},
                          {1234, 5, 95, "trivelox-trace --frames 1234:1235 --text"},
                          {1999, 1999, 40, "trivelox-trace --frames 1999:2000 --text"}};
  auto load = std::make_unique<Workload>();
  for (const Fault& fault : faults) {
    const WorkloadDigests digests =
        hash_workload(*load, [&](int f, int t, trace::EncodedRecord& r) {
          if (f == fault.frame && t == fault.triangle) {
            r[fault.byte] ^= 1;  // the lowest bit of one byte: one value one ulp off
          }
        });
    const Verdict verdict = compare(digests, known_frame_digests());
    EXPECT_FALSE(verdict.pass) << "frame " << fault.frame;
    EXPECT_EQ(verdict.first_differing_frame, fault.frame);
    EXPECT_EQ(verdict.differing_frames, 1);
    EXPECT_NE(verdict.whole_run, known_whole_run);

    const Delivered d = report(found(verdict, 0.164));
    EXPECT_EQ(d.status, status_mismatch) << d.text;
    EXPECT_TRUE(contains(d.text, "FAIL: 1 of 2000 frames differ")) << d.text;
    EXPECT_TRUE(contains(d.text, "first frame that differs: " + std::to_string(fault.frame)))
        << d.text;
    EXPECT_TRUE(contains(d.text, std::string("its values: ") + fault.trace_command + "\n"))
        << d.text;
    EXPECT_TRUE(contains(d.text, ", known good: " + std::string(known_whole_run))) << d.text;
    EXPECT_FALSE(contains(d.text, "PASS")) << d.text;
  }
}

Digest from_hex(std::string_view hex) {
  Digest digest{};
  for (std::size_t i = 0; i < digest.size(); ++i) {
    digest[i] =
        static_cast<unsigned char>(std::stoi(std::string(hex.substr(2 * i, 2)), nullptr, 16));
  }
  return digest;
}

// Digests that are not the workload's fail however they differ: frames missing, or every frame
// right but the whole run not (the known-good data disagreeing with itself).
TEST(Verify, IncompleteOrInconsistentDigestsFail) {
  WorkloadDigests missing;
  missing.frames.resize(1500);
  WorkloadDigests whole_run_differs;
  for (std::string_view hex : known_frame_digests()) {
    whole_run_differs.frames.push_back(from_hex(hex));
  }
  const struct {
    const char* what;
    const WorkloadDigests& digests;
    int differing_frames;
    int first_differing_frame;
  } cases[] = {{"1500 frames of zeros", missing, 2000, 0},
               {"all frames right, whole run zero", whole_run_differs, 0, -1}};
  for (const auto& c : cases) {
    const Verdict verdict = compare(c.digests, known_frame_digests());
    EXPECT_FALSE(verdict.pass) << c.what;
    EXPECT_EQ(verdict.differing_frames, c.differing_frames) << c.what;
    EXPECT_EQ(verdict.first_differing_frame, c.first_differing_frame) << c.what;
    const Delivered d = report(found(verdict, 0.164));
    EXPECT_EQ(d.status, status_mismatch) << c.what;
    EXPECT_EQ(contains(d.text, "first frame that differs: 0\n"), c.differing_frames > 0) << d.text;
    EXPECT_FALSE(contains(d.text, "--frames -1")) << d.text;
  }
}

// The whole run is called known good by its digest alone, whatever the verdict says.
TEST(Verify, TheWholeRunIsKnownGoodOnlyWhenItsDigestIs) {
  const std::string other(known_whole_run.size(), '0');
  for (const bool pass : {true, false}) {
    const Delivered d = report(found({pass, 0, -1, other}, 0.164));
    EXPECT_TRUE(contains(d.text, "whole run SHA-256: " + other +
                                     ", known good: " + std::string(known_whole_run) + "\n"))
        << d.text;
    EXPECT_FALSE(contains(d.text, "(known good)")) << d.text;
  }
}

// The lost report's verdict still reaches standard error, as the verdict it is.
TEST(Verify, AReportThatCannotBeWrittenEndsWithStatusThreeAndTheVerdictOnStandardError) {
  const struct {
    Verdict verdict;
    const char* said;
  } cases[] = {{{true, 0, -1, std::string(known_whole_run)}, "trivelox-verify: verdict: PASS\n"},
               {{false, 3, 17, std::string(64, '0')}, "trivelox-verify: verdict: FAIL\n"}};
  for (const auto& c : cases) {
    tools::Output full(true, testing::refuse_output);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(deliver_report(full, found(c.verdict, 0.164)), status_output_lost)
        << "pass: " << c.verdict.pass;
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(contains(err, c.said)) << err;
    EXPECT_FALSE(contains(err, c.verdict.pass ? "FAIL" : "PASS")) << err;
  }
}

// The benchmark counts whole ticks (a run under one tick as one) and prints 400000000 / ticks.
TEST(Verify, FinenessGivesTheFiguresAroundThePaceAndTheirStep) {
  const struct {
    double seconds;
    std::uint32_t whole_ticks, figure, next_figure;
    double step_percent;
  } cases[] = {
      {0.164, 16, 25000000, 23529411, 6.250},  // 25000000 / 23529411 = 1.0625000053
      {0.175, 17, 23529411, 22222222, 5.882},
      {0.0999, 9, 44444444, 40000000, 11.111},
      {1.005, 100, 4000000, 3960396, 1.000},
      {0.004, 1, 400000000, 200000000, 100.000},  // under one tick
      {0.015, 1, 400000000, 200000000, 100.000},
      {0.025, 2, 200000000, 133333333, 50.000},
  };
  for (const auto& c : cases) {
    const Fineness f = fineness(c.seconds);
    EXPECT_NEAR(f.ticks, c.seconds * 100, 1e-9) << c.seconds;
    EXPECT_EQ(f.whole_ticks, c.whole_ticks) << c.seconds;
    EXPECT_EQ(f.figure, c.figure) << c.seconds;
    EXPECT_EQ(f.next_figure, c.next_figure) << c.seconds;
    EXPECT_NEAR(f.step_percent, c.step_percent, 0.001) << c.seconds;
  }
}

TEST(Verify, PassingReportCarriesVersionBuildAndFineness) {
  const Delivered d = report(found({true, 0, -1, std::string(known_whole_run)}, 0.164, 4, 0.2));
  EXPECT_EQ(d.status, status_success) << d.text;
  EXPECT_EQ(d.text.find("trivelox-verify: PASS: all 2000 frames match"), 0u) << d.text;
  EXPECT_TRUE(
      contains(d.text, "whole run SHA-256: " + std::string(known_whole_run) + " (known good)\n"))
      << d.text;
  const std::string commit =
      std::string(TRIVELOX_GIT_COMMIT) + (TRIVELOX_TREE_MODIFIED ? ", modified" : "");
  EXPECT_TRUE(contains(d.text, "\nversion:      trivelox-verify " TRIVELOX_VERSION +
                                   (commit.empty() ? "\n" : " (commit " + commit + ")\n")))
      << d.text;
  for (const std::string& line : std::vector<std::string>{
           "\ncompiler:     ", "\nbuild:        " TRIVELOX_BUILD_TYPE ", ",
           "\narchitecture: ", "\nFPU:          ", "\nC library:    ",
           "\ntimed run:    16.4 ticks here; neighbouring figures are 6.3 % "
           "apart\n",
           // The first timing line: 4000000 triangles in 0.164 s; four threads of 4000000 in 0.2 s
           // each, 80000000 / 24390244 = 3.28.
           "\nkernel:       " + platform::machine_identity().kernel +
               "\nscore:        24390244 triangles per second on one core, 80000000 on all 4 CPUs "
               "at once (3.28 times one core)\n",
           "\nbusy:         no: the rounds agree within 3 % and no thread waited for its CPU\n",
           "\none core:     median of 5 rounds of the whole frame loop, 0.0 % apart, on its CPU "
           "99.5 % of the time\n",
           "\nall CPUs:     4 threads at once, each kept on a CPU of its own, median of 5 rounds "
           "each, 0.0 % apart, the least on its CPU 99.5 % of the time\n",
           "\nfigure:       25000000 (16 whole ticks) or 23529411 (17): up to "
           "one step off the pace\n"}) {
    EXPECT_TRUE(contains(d.text, line)) << "no '" << line << "' in\n" << d.text;
  }
  EXPECT_TRUE(contains(d.text, "-ffp-contract=off")) << "the numeric flags are named";
  const platform::MachineIdentity machine = platform::machine_identity();
  for (const std::string& line :
       {"\nprocessor:    " + machine.cpu_model + "\n",
        "\nlogical CPUs: " + std::to_string(machine.logical_cpus) + " usable by this process\n",
        "\nOS:           " + machine.os + "\n", "\nkernel:       " + machine.kernel + "\n"}) {
    EXPECT_TRUE(contains(d.text, line)) << "no '" << line << "' in\n" << d.text;
  }
}

// The same findings as one JSON object, numbers as numbers, what is absent as null.
TEST(Verify, JsonReportCarriesEveryField) {
  Findings failing = found({false, 2, 1234, std::string(64, 'a')}, 0.164, 4, 0.2);
  failing.difference = ValueDifference{1234, 5, 23, 0x3F800001u, 0x3F800000u, "good.trace"};
  failing.against = "good.trace";
  const Delivered pass =
      report(found({true, 0, -1, std::string(known_whole_run)}, 0.164, 4, 0.2), Format::json);
  const Delivered fail = report(failing, Format::json);
  EXPECT_EQ(pass.status, status_success);
  EXPECT_EQ(fail.status, status_mismatch);
  const nlohmann::json p = nlohmann::json::parse(pass.text);
  const nlohmann::json f = nlohmann::json::parse(fail.text);

  EXPECT_EQ(p["verdict"], "PASS");
  EXPECT_EQ(p["differing_frames"], 0);
  EXPECT_TRUE(p["first_differing_frame"].is_null());
  EXPECT_TRUE(p["first_differing_value"].is_null());
  EXPECT_EQ(p["whole_run_sha256"], std::string(known_whole_run));
  EXPECT_EQ(f["verdict"], "FAIL");
  EXPECT_EQ(f["differing_frames"], 2);
  EXPECT_EQ(f["first_differing_frame"], 1234);
  EXPECT_EQ(f["first_differing_frame_command"], "trivelox-trace --frames 1234:1235 --text");
  EXPECT_EQ(f["whole_run_sha256"], std::string(64, 'a'));
  EXPECT_EQ(f["known_good_whole_run_sha256"], std::string(known_whole_run));
  const nlohmann::json& d = f["first_differing_value"];
  EXPECT_EQ(d["frame"], 1234);
  EXPECT_EQ(d["triangle"], 5);
  EXPECT_EQ(d["value"], 23);
  EXPECT_EQ(d["value_name"], "w of vertex 2");
  EXPECT_EQ(d["here_bits"], "0x3F800001");
  EXPECT_EQ(d["here"], double(std::bit_cast<float>(0x3F800001u)));
  EXPECT_EQ(d["known_good_bits"], "0x3F800000");
  EXPECT_EQ(d["known_good"], 1.0);
  EXPECT_EQ(d["known_good_source"], "good.trace");

  const nlohmann::json& build = p["build"];
  EXPECT_EQ(build["version"], TRIVELOX_VERSION);
  EXPECT_EQ(build["build_type"], TRIVELOX_BUILD_TYPE);
  EXPECT_EQ(build["flags"], TRIVELOX_BUILD_FLAGS);
  EXPECT_EQ(build["compiler"], platform::compiler_description());
  EXPECT_EQ(build["architecture"], platform::architecture_description());
  EXPECT_EQ(build["c_library"], platform::c_library_description());
  EXPECT_EQ(build["fpu"], platform::fpu_description());
  if (*TRIVELOX_GIT_COMMIT != '\0') {
    EXPECT_EQ(build["commit"], TRIVELOX_GIT_COMMIT);
  }
  const platform::MachineIdentity machine = platform::machine_identity();
  EXPECT_EQ(p["machine"]["cpu_model"], machine.cpu_model);
  EXPECT_EQ(p["machine"]["logical_cpus"], machine.logical_cpus);
  EXPECT_EQ(p["machine"]["os"], machine.os);
  EXPECT_EQ(p["machine"]["kernel"], machine.kernel);

  const nlohmann::json& t = p["timing"];
  EXPECT_NEAR(t["ticks"].get<double>(), 16.4, 1e-9);
  EXPECT_EQ(t["step_percent"].get<double>(), fineness(0.164).step_percent);
  EXPECT_NEAR(t["one_core_triangles_per_second"].get<double>(), 4e6 / 0.164, 1e-3);
  EXPECT_EQ(t["all_cpus_threads"], 4);
  EXPECT_NEAR(t["all_cpus_triangles_per_second"].get<double>(), 8e7, 1e-3);
  EXPECT_NEAR(t["speed_up"].get<double>(), 8e7 / (4e6 / 0.164), 1e-9);
  EXPECT_EQ(t["one_core_rounds"], nlohmann::json(std::vector<double>(5, 4e6 / 0.164)));
  EXPECT_EQ(t["one_core_spread_percent"], 0.0);
  EXPECT_EQ(t["one_core_on_cpu_percent"], 99.5);
  EXPECT_EQ(t["all_cpus_rounds"], nlohmann::json(std::vector<double>(5, 8e7)));
  EXPECT_EQ(t["all_cpus_spread_percent"], 0.0);
  EXPECT_EQ(t["all_cpus_on_cpu_percent"], 99.5);
  EXPECT_EQ(t["all_cpus_pinned"], true);
  EXPECT_EQ(t["all_cpus_frames"], 4 * 5 * 2000);
  EXPECT_EQ(t["busy"], false);
  EXPECT_TRUE(t["busy_reason"].is_null());
  EXPECT_EQ(t["figure"], 25000000);
  EXPECT_EQ(t["figure_whole_ticks"], 16);
  EXPECT_EQ(t["next_figure"], 23529411);
  EXPECT_EQ(t["next_figure_whole_ticks"], 17);
}

// A differing value and its known-good one, as the porter reads them.
TEST(Verify, TextReportShowsTheDifferingValueBesideTheKnownGoodOne) {
  Findings failing = found({false, 1, 7, std::string(64, 'a')}, 0.164);
  failing.against = "good.trace";
  failing.difference = ValueDifference{7, 1999, 2, 0xBF000000u, 0x7F800000u, "good.trace"};
  const Delivered d = report(failing);
  EXPECT_TRUE(contains(d.text,
                       "\nfirst differing value: triangle 1999, value 2 (sx of vertex 1)\n"
                       "  here:       -0.5 (0xBF000000)\n"
                       "  known good: inf (0x7F800000), from good.trace\n"))
      << d.text;
  failing.difference.reset();
  failing.against_problem = "'good.trace' holds frames 0 to 3, not frame 7";
  EXPECT_TRUE(
      contains(report(failing).text,
               "\nknown-good values: none: 'good.trace' holds frames 0 to 3, not frame 7\n"));
  failing.against = failing.against_problem = "";
  EXPECT_TRUE(contains(report(failing).text,
                       "\nknown-good values: trivelox-trace --frames 7:8 > FILE on a machine that "
                       "passes, then trivelox-verify --against FILE here\n"));
}

// Each line and field of the report's table has its value, whatever the verdict: no name is
// left in braces in the text, and in JSON only what is absent from these findings is null.
TEST(Verify, EveryFieldOfTheReportsTableHasItsValue) {
  Findings with_value = found({false, 1, 7, std::string(64, 'a')}, 0.164);
  with_value.against = "good.trace";
  with_value.difference = ValueDifference{7, 3, 2, 0x3F800001u, 0x3F800000u, "good.trace"};
  Findings with_problem = with_value;
  with_problem.difference.reset();
  with_problem.against_problem = "no frame 7";
  Findings without_against = with_problem;
  without_against.against = without_against.against_problem = "";
  const Findings whole_run_only = found({false, 0, -1, std::string(64, 'a')}, 0.164);
  const Findings passing = found({true, 0, -1, std::string(known_whole_run)}, 0.164);
  const Findings* const shapes[] = {&with_value, &with_problem, &without_against, &whole_run_only,
                                    &passing};
  for (const Findings* f : shapes) {
    const std::string text = report(*f).text;
    EXPECT_EQ(text.find_first_of("{}"), std::string::npos) << text;
  }
  std::vector<std::string> nulls;
  const auto find_nulls = [&](const auto& self, const nlohmann::json& j,
                              const std::string& at) -> void {
    for (const auto& [key, value] : j.items()) {
      if (value.is_null()) {
        nulls.push_back(at + key);
      } else if (value.is_object()) {
        self(self, value, at + key + ".");
      }
    }
  };
  find_nulls(find_nulls, nlohmann::json::parse(report(with_value, Format::json).text), "");
  std::vector<std::string> absent = {"against_problem", "timing.all_cpus_threads_refused",
                                     "timing.busy_reason"};
  if (*TRIVELOX_GIT_COMMIT == '\0') {
    absent.push_back("build.commit");
  }
  EXPECT_EQ(nulls, absent);
}

TEST(Verify, ValuesAreNamedInTheRecordsOrder) {
  const std::pair<int, const char*> names[] = {
      {0, "sx of vertex 0"}, {1, "sy of vertex 0"},  {5, "sy of vertex 2"},
      {6, "cx of vertex 0"}, {10, "cy of vertex 1"}, {14, "cz of vertex 2"},
      {15, "u of vertex 0"}, {19, "v of vertex 1"},  {23, "w of vertex 2"}};
  for (const auto& [value, name] : names) {
    EXPECT_EQ(value_name(value), name);
  }
}

// A system that refuses threads past a few (a limit on processes or memory): the run goes on with
// those that started, and the report says how many could not. With none, nothing was measured on
// all CPUs, and the report says so: no figure, no speed-up, no rounds, never 0. A refusal ends the
// starting, also where the system would start the next one again (a limit reached for a moment):
// a thread started after it would time the workload after the refused one, and its rounds and
// frames would be counted for threads that never ran.
std::atomic<int> threads_allowed{0};
std::atomic<int> starts_asked{0};
bool refuses_only_one = false;
std::thread start_few(std::function<void()> work) {
  const int left = threads_allowed.fetch_sub(1);
  starts_asked.fetch_add(1);
  if (refuses_only_one ? left == 0 : left <= 0) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
  return std::thread(std::move(work));
}

TEST(Verify, ThreadsTheSystemRefusesAreLeftOutAndSaidSo) {
  const auto loads = std::make_unique<ThreadWorkload[]>(4);
  const trace::EncodedRecord unprepared = trace::encode_record(loads[3].load.work);
  const struct {
    int allowed;
    bool only_one;  // the system would start the threads after the refused one
  } cases[] = {{2, false}, {0, false}, {1, true}, {0, true}};
  for (const auto& c : cases) {
    const std::string what =
        std::to_string(c.allowed) + " allowed" + (c.only_one ? ", one refused" : "");
    const int allowed = c.allowed;
    threads_allowed = allowed;
    starts_asked = 0;
    refuses_only_one = c.only_one;
    const RoundsAtOnce run = time_rounds_at_once({loads.get(), 4}, {}, 2, start_few);
    EXPECT_EQ(starts_asked, allowed + 1) << what << ": none asked for after the refusal";
    ASSERT_EQ(run.threads.size(), std::size_t(allowed)) << what;
    for (const Rounds& thread : run.threads) {
      EXPECT_EQ(thread.seconds.size(), 2u) << what;
    }
    EXPECT_EQ(trace::encode_record(loads[3].load.work), unprepared)
        << what << ": the last workload was never run";
    EXPECT_NE(run.refused, "");
    Findings f = found(Verdict{true, 0, -1, std::string(known_whole_run)}, 0.164, 4);
    f.pace.all_cpus = run;
    const Delivered text = report(f);
    EXPECT_EQ(text.status, status_success);
    EXPECT_TRUE(contains(text.text, std::to_string(4 - allowed) +
                                        " of the 4 asked for could not start: " + run.refused))
        << text.text;
    EXPECT_EQ(contains(text.text, "\nall CPUs:     2 threads at once"), allowed == 2) << text.text;
    EXPECT_EQ(contains(text.text, "on one core, not measured on all CPUs (4 of the 4"),
              allowed == 0)
        << text.text;
    const nlohmann::json j = nlohmann::json::parse(report(f, Format::json).text);
    const nlohmann::json& t = j["timing"];
    EXPECT_EQ(t["all_cpus_threads"], allowed);
    EXPECT_EQ(t["all_cpus_threads_asked"], 4);
    EXPECT_EQ(t["all_cpus_threads_refused"], run.refused);
    EXPECT_EQ(t["all_cpus_frames"], allowed * 2 * 2000) << what;
    for (const char* name : {"all_cpus_triangles_per_second", "speed_up", "all_cpus_rounds",
                             "all_cpus_spread_percent", "all_cpus_seconds", "all_cpus_pinned"}) {
      EXPECT_EQ(t[name].is_null(), allowed == 0) << name << " with " << what;
    }
    EXPECT_GT(t["one_core_triangles_per_second"].get<double>(), 0);
  }
}

// On one CPU, all of them is the one: one thread, its rounds, a speed-up of 1 by definition.
TEST(Verify, OneCpuGivesTheOneCoreScoreForAllOfThem) {
  const Findings f = found({true, 0, -1, std::string(known_whole_run)}, 0.1, 1);
  const Delivered text = report(f);
  EXPECT_TRUE(contains(text.text,
                       "\nscore:        40000000 triangles per second on one core, and "
                       "the same on all, as this process may use 1 CPU\n"))
      << text.text;
  EXPECT_FALSE(contains(text.text, "1 threads")) << text.text;
  const nlohmann::json t = nlohmann::json::parse(report(f, Format::json).text)["timing"];
  EXPECT_EQ(t["all_cpus_threads"], 1);
  EXPECT_EQ(t["speed_up"], 1.0);
  EXPECT_EQ(t["all_cpus_triangles_per_second"], t["one_core_triangles_per_second"]);
  EXPECT_EQ(t["all_cpus_rounds"], t["one_core_rounds"]);
  EXPECT_EQ(t["all_cpus_frames"], 5 * 2000);
}

// The seconds the report gives are the ones measured, never the seconds asked for (--seconds, 1 by
// default): on one CPU the one-core rounds' own, on many the threads' from their common start.
TEST(Verify, TheReportGivesTheSecondsMeasured) {
  const struct {
    int threads;
    double all_cpus_seconds;  // measured from their common start; on one CPU, unused
    double expected;
  } cases[] = {{1, 0, 5 * 0.1}, {2, 1.37, 1.37}, {4, 0.61, 0.61}};
  for (const auto& c : cases) {
    Findings f = found({true, 0, -1, std::string(known_whole_run)}, 0.1, c.threads);
    f.pace.all_cpus.seconds = c.all_cpus_seconds;
    const nlohmann::json t = nlohmann::json::parse(report(f, Format::json).text)["timing"];
    EXPECT_DOUBLE_EQ(t["all_cpus_seconds"].get<double>(), c.expected) << c.threads << " threads";
  }
}

// Rounds that disagree make the report say the machine was busy, in its text and its JSON.
TEST(Verify, DisagreeingRoundsMakeTheReportSayBusy) {
  Findings f = found({true, 0, -1, std::string(known_whole_run)}, 0.1, 2);
  f.pace.one_core.seconds = {0.1, 0.1, 0.12, 0.1, 0.1};
  const Delivered text = report(f);
  EXPECT_TRUE(contains(text.text,
                       "\nbusy:         yes: the rounds on one core were 16.7 % apart; the score "
                       "may be low\n"))
      << text.text;
  const nlohmann::json t = nlohmann::json::parse(report(f, Format::json).text)["timing"];
  EXPECT_EQ(t["busy"], true);
  EXPECT_EQ(t["busy_reason"], "the rounds on one core were 16.7 % apart");
  EXPECT_NEAR(t["one_core_spread_percent"].get<double>(), 100.0 * (4e7 - 4e7 / 1.2) / 4e7, 1e-9);
}

// Text from outside (a file name, the machine's names) never hands a terminal a control byte,
// and the JSON report stays valid UTF-8 whatever its bytes.
TEST(Verify, HostileTextLeavesBothReportsWholeAndReadable) {
  const std::string hostile = "bad\xFF\x1B[2J\r\nDeb\xE9ian";
  Findings f = found({false, 1, 7, std::string(64, 'a')}, 0.164);
  f.against = hostile;
  f.difference = ValueDifference{7, 0, 2, 0xBF000000u, 0x7F800000u, hostile};
  for (const bool with_value : {true, false}) {
    if (!with_value) {
      f.difference.reset();
      f.against_problem = "'" + hostile + "' holds frames 0 to 0, not frame 7";
    }
    const Delivered text = report(f);
    for (const char c : text.text) {
      EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
    }
    EXPECT_TRUE(contains(text.text, "bad\\xFF\\x1B[2J\\x0D\\x0ADeb\\xE9ian")) << text.text;
    EXPECT_EQ(platform::printable(text.text.substr(0, text.text.find('\n'))),
              text.text.substr(0, text.text.find('\n')));

    const Delivered json = report(f, Format::json);
    EXPECT_EQ(json.status, status_mismatch);
    const nlohmann::json j = nlohmann::json::parse(json.text);  // throws on invalid UTF-8
    EXPECT_EQ(j["against"], "bad\uFFFD\x1B[2J\r\nDeb\uFFFDian");
  }
}

// What the report calls the processor of this build and its arithmetic unit: the line of its
// target file (cmake/targets/), the tests' own expectation, and the remark that the compiler
// could fuse, where it could.
std::string expected_architecture() {
  std::string line = TRIVELOX_REPORT_ARCHITECTURE;
#if defined(__FP_FAST_FMA)
  line += ", fused multiply-add available (not used)";
#endif
  return line;
}

// The real program on this build: every frame matches, the status says so, and the report says
// what it computed on. Under an emulator, where a whole run takes a minute, on one CPU: its pace
// on every CPU is the port's, tested natively.
// Test label: target (the bits and the processor lines)
TEST(Verify, ThisBuildPassesWithStatusSuccess) {
  const bool emulated = *TRIVELOX_EMULATOR != '\0';
  const std::optional<testing::LimitedAffinity> one_cpu =
      emulated ? std::optional<testing::LimitedAffinity>(std::in_place, 1) : std::nullopt;
  const std::vector<std::string> few_rounds = {"--rounds", "1", "--seconds", "0"};
  const testing::Outcome o = testing::run_program(
      TRIVELOX_VERIFY_PATH, {emulated ? few_rounds : std::vector<std::string>{},
                             testing::Sink::captured, testing::Sink::captured});
  EXPECT_EQ(o.status, status_success) << o.out << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out.find(testing::text_stream(
                "trivelox-verify: PASS: all 2000 frames match the known-good digests\n"
                "whole run SHA-256: " +
                std::string(known_whole_run) + " (known good)\n")),
            0u)
      << o.out;
  EXPECT_TRUE(contains(
      o.out, testing::text_stream("\nkernel:       " + platform::machine_identity().kernel +
                                  "\nscore:        ")))
      << o.out;
  EXPECT_TRUE(contains(o.out, "\ntimed run:    ")) << o.out;
  // The start-up's setting is the one in force when the workload runs, in the unit that computes.
  char in_force[128];
  std::snprintf(in_force, sizeof in_force, "\nFPU:          %s, %s 0x%04X in force (start-up",
                platform::Processor::unit, platform::Processor::register_name,
                unsigned(platform::Processor::run_setting));
  EXPECT_TRUE(contains(o.out, testing::text_stream(in_force))) << o.out;
  // The processor and the C library, whole lines.
  for (const std::string& line : {"\narchitecture: " + expected_architecture() + "\n",
                                  "\nC library:    " + testing::expected_c_library() + "\n"}) {
    EXPECT_TRUE(contains(o.out, testing::text_stream(line))) << "no '" << line << "' in\n" << o.out;
  }
  EXPECT_FALSE(contains(o.out, "DIFFERENT")) << o.out;
}

// As a user on two CPUs (taskset -c 0,1) asks for it: one JSON object that names this machine.
TEST(Verify, ThisBuildsJsonReportOnTwoCpusPassesAndNamesTheMachine) {
  const testing::LimitedAffinity limited(2);
  ASSERT_GE(limited.cpus(), 1);
  // Two, or one where the machine has one CPU or a CPU quota gives one.
  const int usable = limited.usable();
  const testing::Outcome o = testing::run_program(
      TRIVELOX_VERIFY_PATH, {{"--json"}, testing::Sink::captured, testing::Sink::captured});
  EXPECT_EQ(o.status, status_success) << o.out << o.err;
  EXPECT_EQ(o.err, "");
  const nlohmann::json j = nlohmann::json::parse(o.out);
  EXPECT_EQ(j["verdict"], "PASS");
  EXPECT_EQ(j["differing_frames"], 0);
  EXPECT_EQ(j["whole_run_sha256"], std::string(known_whole_run));
  const platform::MachineIdentity machine = platform::machine_identity();
  EXPECT_EQ(j["machine"]["cpu_model"], machine.cpu_model);
  EXPECT_EQ(j["machine"]["logical_cpus"], usable);
  EXPECT_EQ(j["machine"]["os"], machine.os);
  EXPECT_EQ(j["machine"]["kernel"], machine.kernel);
  const nlohmann::json& t = j["timing"];
  EXPECT_EQ(t["all_cpus_threads"], usable);
  EXPECT_GT(t["one_core_triangles_per_second"].get<double>(), 0);
  EXPECT_GT(t["all_cpus_triangles_per_second"].get<double>(), 0);
  // The default: at least five rounds on one core, as many on each thread at once, each thread
  // kept on a CPU of its own.
  ASSERT_TRUE(t["one_core_rounds"].is_array());
  EXPECT_GE(t["one_core_rounds"].size(), 5u);
  EXPECT_EQ(t["all_cpus_rounds"].size(), t["one_core_rounds"].size());
  EXPECT_EQ(t["all_cpus_frames"], usable * 2000 * int(t["one_core_rounds"].size()));
  if (usable == 2) {
    EXPECT_EQ(t["all_cpus_pinned"], true);
  } else {
    EXPECT_EQ(t["speed_up"], 1.0);
  }
  EXPECT_TRUE(t["busy"].is_boolean());
}

#ifdef TRIVELOX_THREAD_REFUSAL_PRELOAD
// Where the system starts no thread (a limit of one process), the all-CPU score was not measured:
// the report says so, null in JSON, never 0; the verdict and the status stand.
TEST(Verify, ThisBuildWithNoThreadAllowedGivesNoAllCpuScore) {
  const testing::LimitedAffinity limited(2);
  if (limited.usable() < 2) {
    GTEST_SKIP() << "one usable CPU here: no thread is asked for";
  }
  const char* asan = std::getenv("ASAN_OPTIONS");
  // AddressSanitizer's runtime would refuse to come second after the preloaded library.
  const std::string asan_options =
      std::string(asan ? asan : "") + (asan ? ":" : "") + "verify_asan_link_order=0";
  testing::set_environment("TRIVELOX_THREADS_ALLOWED", "0");
  testing::set_environment("ASAN_OPTIONS", asan_options.c_str());
  testing::set_environment("LD_PRELOAD", TRIVELOX_THREAD_REFUSAL_PRELOAD);
  const testing::Outcome o =
      testing::run_program(TRIVELOX_VERIFY_PATH, {{"--json", "--rounds", "1", "--seconds", "0"}});
  testing::set_environment("LD_PRELOAD", nullptr);
  testing::set_environment("ASAN_OPTIONS", asan);
  testing::set_environment("TRIVELOX_THREADS_ALLOWED", nullptr);
  ASSERT_EQ(o.status, status_success) << o.out << o.err;
  const nlohmann::json t = nlohmann::json::parse(o.out)["timing"];
  EXPECT_EQ(t["all_cpus_threads"], 0);
  EXPECT_EQ(t["all_cpus_threads_asked"], 2);
  EXPECT_TRUE(t["all_cpus_threads_refused"].is_string());
  EXPECT_TRUE(t["all_cpus_triangles_per_second"].is_null()) << t;
  EXPECT_TRUE(t["speed_up"].is_null()) << t;
  EXPECT_GT(t["one_core_triangles_per_second"].get<double>(), 0);
}
#endif

// A busy machine: the verifier shares its one CPU with a thread that never rests. Whatever else
// runs, it cannot have its CPU for more than about half the time, and the report says busy.
TEST(Verify, ThisBuildSharingItsCpuWithABusyLoopSaysBusy) {
  ASSERT_GE(platform::thread_cpu_seconds(), 0) << "this host cannot tell a thread's CPU time";
  const testing::LimitedAffinity one_cpu(1);
  ASSERT_EQ(one_cpu.cpus(), 1);
  std::atomic<bool> stop{false};
  std::thread busy_loop([&stop] {  // on the same CPU: it inherits the restriction
    while (!stop.load(std::memory_order_relaxed)) {
    }
  });
  const std::vector<std::string> rounds = {"--rounds", "3", "--seconds", "0"};
  std::vector<std::string> json_rounds = rounds;
  json_rounds.push_back("--json");
  const testing::Outcome text = testing::run_program(
      TRIVELOX_VERIFY_PATH, {rounds, testing::Sink::captured, testing::Sink::captured});
  const testing::Outcome json = testing::run_program(
      TRIVELOX_VERIFY_PATH, {json_rounds, testing::Sink::captured, testing::Sink::captured});
  stop = true;
  busy_loop.join();
  EXPECT_EQ(text.status, status_success) << text.out << text.err;
  // Its rounds may disagree as well; it had its CPU for part of the time, whatever else ran.
  const std::size_t busy = text.out.find("\nbusy:         yes: ");
  ASSERT_NE(busy, std::string::npos) << text.out;
  const std::string line = text.out.substr(busy, text.out.find('\n', busy + 1) - busy);
  EXPECT_TRUE(contains(line, "one core had its CPU for ")) << line;
  EXPECT_TRUE(contains(line, "; the score may be low")) << line;
  ASSERT_EQ(json.status, status_success) << json.out << json.err;
  const nlohmann::json t = nlohmann::json::parse(json.out)["timing"];
  EXPECT_EQ(t["busy"], true);
  EXPECT_LT(t["one_core_on_cpu_percent"].get<double>(), vouched_on_cpu_percent);
  EXPECT_EQ(t["all_cpus_threads"], 1);
  // On one CPU the seconds given are its rounds' as measured, not the 0 asked for.
  double measured = 0;
  for (const nlohmann::json& round : t["one_core_rounds"]) {
    measured += triangles_per_second(frame_count, 1) / round.get<double>();
  }
  EXPECT_GT(measured, 0.0);
  EXPECT_NEAR(t["all_cpus_seconds"].get<double>(), measured, measured * 1e-9) << t;
}

}  // namespace
}  // namespace trivelox::verify
