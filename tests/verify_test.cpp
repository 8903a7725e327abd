#include "tools/verify.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "build_info.h"
#include "child_process.h"
#include "kernel/numeric_rules.h"
#include "output_capture.h"
#include "platform/exit_status.h"
#include "platform/processor.h"
#include "tools/known_digests.h"
#include "tools/verify_report.h"

#if defined(_WIN32)
#include <windows.h>
#elif defined(__GLIBC__)
#include <gnu/libc-version.h>
#endif

namespace trivelox::verify {
namespace {

struct Delivered {
  int status;
  std::string text;
};

// The report as the verifier writes it, and the exit status it ends with.
Delivered report(const Verdict& verdict, double timed_seconds) {
  testing::captured_output.clear();
  tools::Output out(true, testing::capture_output);
  Delivered d{deliver_report(out, verdict, timed_seconds), testing::captured_output};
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
    const WorkloadDigests digests = hash_workload(*load, [&](int f, int t, trace::Record& r) {
      if (f == fault.frame && t == fault.triangle) {
        r[fault.byte] ^= 1;  // the lowest bit of one byte: one value one ulp off
      }
    });
    const Verdict verdict = compare(digests, known_frame_digests());
    EXPECT_FALSE(verdict.pass) << "frame " << fault.frame;
    EXPECT_EQ(verdict.first_differing_frame, fault.frame);
    EXPECT_EQ(verdict.differing_frames, 1);
    EXPECT_NE(verdict.whole_run, known_whole_run);

    const Delivered d = report(verdict, 0.164);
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
    const Delivered d = report(verdict, 0.164);
    EXPECT_EQ(d.status, status_mismatch) << c.what;
    EXPECT_EQ(contains(d.text, "first frame that differs: 0\n"), c.differing_frames > 0) << d.text;
    EXPECT_FALSE(contains(d.text, "--frames -1")) << d.text;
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
    EXPECT_EQ(deliver_report(full, c.verdict, 0.164), 3) << "pass: " << c.verdict.pass;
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
  trace::Record last{};
  hash_workload(*load, [&](int f, int t, trace::Record& r) {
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
  const Delivered d = report({true, 0, -1, std::string(known_whole_run)}, 0.164);
  EXPECT_EQ(d.status, status_success) << d.text;
  EXPECT_EQ(d.text.find("trivelox-verify: PASS: all 2000 frames match"), 0u) << d.text;
  EXPECT_TRUE(
      contains(d.text, "whole run SHA-256: " + std::string(known_whole_run) + " (known good)\n"))
      << d.text;
  const std::string commit = TRIVELOX_GIT_COMMIT;
  EXPECT_TRUE(contains(d.text, "\nversion:      trivelox-verify " TRIVELOX_VERSION +
                                   (commit.empty() ? "\n" : " (commit " + commit + ")\n")))
      << d.text;
  for (const char* line :
       {"\ncompiler:     ", "\nbuild:        " TRIVELOX_BUILD_TYPE ", ",
        "\narchitecture: ", "\nFPU:          ", "\nC library:    ",
        "\ntimed run:    16.4 ticks here; neighbouring figures are 6.3 % "
        "apart\n",
        "\npace:         24390244 triangles per second in the frame loop alone\n",
        "\nfigure:       25000000 (16 whole ticks) or 23529411 (17): up to "
        "one step off the pace\n"}) {
    EXPECT_TRUE(contains(d.text, line)) << "no '" << line << "' in\n" << d.text;
  }
  EXPECT_TRUE(contains(d.text, "-ffp-contract=off")) << "the numeric flags are named";
}

// What the report calls the processor of each target and its arithmetic unit.
std::string expected_architecture() {
#if TRIVELOX_X87_MATH
  std::string line = "i386, x87 arithmetic";
#elif defined(__x86_64__)
  std::string line = "x86-64, SSE2 arithmetic";
#elif defined(__i386__)
  std::string line = "i386, SSE2 arithmetic";
#elif defined(__aarch64__)
  std::string line = "aarch64, FP/SIMD arithmetic";
#elif defined(__arm__)
  std::string line = "armhf (32-bit ARM, hard-float ABI), VFP arithmetic";
#elif defined(__powerpc64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::string line = "ppc64le, POWER FPU arithmetic";
#elif defined(__s390x__)
  std::string line = "s390x (big-endian), IBM Z BFP arithmetic";
#elif defined(__riscv) && __riscv_xlen == 64
  std::string line = "riscv64, RISC-V F/D arithmetic";
#else
  std::string line = "a target this test does not know";
#endif
#if defined(__FP_FAST_FMA)
  line += ", fused multiply-add available (not used)";
#endif
  return line;
}

// The C library the programs run on, as the test process finds it.
std::string expected_c_library() {
#if defined(_WIN32)
  std::string runtime = "msvcrt (MinGW-w64 " __MINGW64_VERSION_STR ")";
  using WineVersion = const char* (*)();
  if (const auto wine_version = reinterpret_cast<WineVersion>(reinterpret_cast<void (*)()>(
          GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version")))) {
    runtime += std::string(", Wine ") + wine_version();
  }
  return runtime;
#elif defined(__GLIBC__)
  return std::string("glibc ") + gnu_get_libc_version();
#else
  return "a C library this test does not know";
#endif
}

// The real program on this build: every frame matches, the status says so, and the report says
// what it computed on.
TEST(Verify, ThisBuildPassesWithStatusSuccess) {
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
                                  "\nC library:    " + expected_c_library() + "\n"}) {
    EXPECT_TRUE(contains(o.out, testing::text_stream(line))) << "no '" << line << "' in\n" << o.out;
  }
  EXPECT_FALSE(contains(o.out, "DIFFERENT")) << o.out;
}

}  // namespace
}  // namespace trivelox::verify
