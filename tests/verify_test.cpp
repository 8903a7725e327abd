#include "tools/verify.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdio>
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

// What the verifier found: the verdict, one core's run of `one_core_seconds`, and `frames` frames
// on `threads` CPUs at once in `all_cpus_seconds`.
Findings found(const Verdict& verdict, double one_core_seconds, int threads = 2,
               long long frames = 4000, double all_cpus_seconds = 0.2) {
  Findings f;
  f.verdict = verdict;
  f.pace = {one_core_seconds,
            threads,
            {frames, std::vector<long long>(std::size_t(threads), frames / threads),
             all_cpus_seconds, ""}};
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

// The timed run prepares the workload and renders through the last frame: afterwards the record
// holds frame 1999's last triangle, as the hashing run sees it.
TEST(Verify, TimedRunEndsWithTheLastFramesLastTriangle) {
  auto load = std::make_unique<Workload>();
  trace::EncodedRecord last{};
  hash_workload(*load, [&](int f, int t, trace::EncodedRecord& r) {
    if (f == frame_count - 1 && t == triangle_count - 1) {
      last = r;
    }
  });
  auto timed = std::make_unique<Workload>();  // zero: nothing prepared
  const double seconds = time_frame_loop(*timed);
  EXPECT_GT(seconds, 0.0);
  EXPECT_EQ(trace::encode_record(timed->work), last);
}

TEST(Verify, PassingReportCarriesVersionBuildAndFineness) {
  const Delivered d =
      report(found({true, 0, -1, std::string(known_whole_run)}, 0.164, 4, 8000, 0.2));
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
  for (const char* line :
       {"\ncompiler:     ", "\nbuild:        " TRIVELOX_BUILD_TYPE ", ",
        "\narchitecture: ", "\nFPU:          ", "\nC library:    ",
        "\ntimed run:    16.4 ticks here; neighbouring figures are 6.3 % "
        "apart\n",
        "\npace:         24390244 triangles per second on one core, in the frame loop alone\n",
        // 8000 frames of 2000 triangles in 0.2 s; 80000000 / 24390244 = 3.28
        "\nall CPUs:     80000000 triangles per second on 4 threads at once, 3.28 times one "
        "core\n",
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
  Findings failing = found({false, 2, 1234, std::string(64, 'a')}, 0.164, 4, 8000, 0.2);
  failing.difference = ValueDifference{1234, 5, 23, 0x3F800001u, 0x3F800000u, "good.trace"};
  failing.against = "good.trace";
  const Delivered pass =
      report(found({true, 0, -1, std::string(known_whole_run)}, 0.164, 4, 8000, 0.2), Format::json);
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
  std::vector<std::string> absent = {"against_problem", "timing.all_cpus_threads_refused"};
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

// Each thread renders on its own workload, prepared in its own storage, frames in run order, for
// the time asked; at least one frame each.
TEST(Verify, RunsAtOnceRenderOnTheirOwnWorkloadsForTheTimeAsked) {
  trace::EncodedRecord after_frame_0{};
  auto reference = std::make_unique<Workload>();
  prepare_workload(*reference);
  run_frames(*reference, 0, 1);
  after_frame_0 = trace::encode_record(reference->work);

  const auto loads = std::make_unique<ThreadWorkload[]>(3);
  const RunAtOnce none = render_at_once({loads.get(), 3}, 0.0);
  EXPECT_EQ(none.frames, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(trace::encode_record(loads[i].load.work), after_frame_0) << "workload " << i;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&loads[i]) % 128, 0u) << "workload " << i;
  }
  // Each ends with the last triangle of the last frame it counts.
  const RunAtOnce timed = render_at_once({loads.get(), 3}, 0.05);
  EXPECT_GE(timed.seconds, 0.05);
  ASSERT_EQ(timed.thread_frames.size(), 3u);
  EXPECT_EQ(timed.frames, timed.thread_frames[0] + timed.thread_frames[1] + timed.thread_frames[2]);
  for (int i = 0; i < 3; ++i) {
    const long long frames = timed.thread_frames[std::size_t(i)];
    EXPECT_GE(frames, 1) << "workload " << i;
    const int last = int((frames - 1) % frame_count);
    run_frames(*reference, last, last + 1);
    EXPECT_EQ(trace::encode_record(loads[i].load.work), trace::encode_record(reference->work))
        << "workload " << i << " after " << frames << " frames";
  }
}

// A system that refuses threads past a few (a limit on processes or memory): the run goes on with
// those that started, and the report says how many could not.
std::atomic<int> threads_allowed{0};
std::thread start_few(std::function<void()> work) {
  if (threads_allowed.fetch_sub(1) <= 0) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
  return std::thread(std::move(work));
}

TEST(Verify, ThreadsTheSystemRefusesAreLeftOutAndSaidSo) {
  const auto loads = std::make_unique<ThreadWorkload[]>(4);
  for (int allowed : {2, 0}) {
    threads_allowed = allowed;
    const RunAtOnce run = render_at_once({loads.get(), 4}, 0.02, start_few);
    EXPECT_EQ(run.thread_frames.size(), std::size_t(allowed));
    EXPECT_NE(run.refused, "");
    Findings f = found(Verdict{true, 0, -1, std::string(known_whole_run)}, 0.164, 4);
    f.pace.all_cpus = run;
    const Delivered text = report(f);
    EXPECT_EQ(text.status, status_success);
    EXPECT_TRUE(contains(text.text, std::to_string(4 - allowed) +
                                        " of the 4 asked for could not start: " + run.refused))
        << text.text;
    EXPECT_EQ(contains(text.text, "on 2 threads at once"), allowed == 2) << text.text;
    const nlohmann::json j = nlohmann::json::parse(report(f, Format::json).text);
    EXPECT_EQ(j["timing"]["all_cpus_threads"], allowed);
    EXPECT_EQ(j["timing"]["all_cpus_threads_asked"], 4);
    EXPECT_EQ(j["timing"]["all_cpus_threads_refused"], run.refused);
  }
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
TEST(Verify, ThisBuildPassesWithStatusSuccess) {
  const bool emulated = *TRIVELOX_EMULATOR != '\0';
  const std::optional<testing::LimitedAffinity> one_cpu =
      emulated ? std::optional<testing::LimitedAffinity>(std::in_place, 1) : std::nullopt;
  const testing::Outcome o = testing::run_program(
      TRIVELOX_VERIFY_PATH, {{}, testing::Sink::captured, testing::Sink::captured});
  EXPECT_EQ(o.status, status_success) << o.out << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out.find(testing::text_stream(
                "trivelox-verify: PASS: all 2000 frames match the known-good digests\n"
                "whole run SHA-256: " +
                std::string(known_whole_run) + " (known good)\n")),
            0u)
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
  EXPECT_EQ(j["timing"]["all_cpus_threads"], usable);
  EXPECT_GT(j["timing"]["one_core_triangles_per_second"].get<double>(), 0);
  EXPECT_GT(j["timing"]["all_cpus_triangles_per_second"].get<double>(), 0);
}

}  // namespace
}  // namespace trivelox::verify
