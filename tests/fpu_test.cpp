// The host's start-up gives the floating-point unit the run's one setting whatever setting it
// finds there, and the arithmetic then rounds to nearest and underflows gradually.
// Test label: target
#include "platform/fpu.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "kernel/barrier.h"
#include "kernel/numeric_rules.h"
#include "platform/host_info.h"
#include "platform/port.h"
#include "processor_probe.h"

namespace trivelox::platform {
namespace {

// Each test leaves the environment as it found it, whatever the start-up does.
class FpuStartUp : public ::testing::Test {
 protected:
  void SetUp() override { std::fegetenv(&saved_); }
  void TearDown() override { std::fesetenv(&saved_); }

 private:
  std::fenv_t saved_;
};

// Each test starts from the probe's other setting, status flags raised (nothing runs
// in it that would trap: the division by zero below comes after the start-up).
TEST_F(FpuStartUp, ReplacesAnySettingWithTheRunsOneAndClearsTheFlags) {
  if (Processor::control_bits == 0) {
    GTEST_SKIP() << Processor::unit << " has one fixed setting and no flags: none other to load";
  }
  Probe::load_other_setting();
  ASSERT_NE(current_fpu_setting().value, expected_fpu_setting()) << "the other setting reads back";
  ASSERT_NE(Probe::raised_flags(), 0u);

  start_up();

  const FpuSetting now = current_fpu_setting();
  EXPECT_EQ(now.value, expected_fpu_setting()) << now.unit << ", " << now.register_name;
  EXPECT_EQ(Probe::raised_flags(), 0u);
}

// A caller's changed setting is reported as the one in force, beside the start-up's, and called
// different.
TEST_F(FpuStartUp, TheReportGivesTheSettingInForceAndTheStartUpsApart) {
  if (Processor::control_bits == 0) {
    GTEST_SKIP() << Processor::unit << " has one fixed setting";
  }
  Probe::load_other_setting();
  const FpuSetting now = current_fpu_setting();
  const std::string report = fpu_description();
  reset_fpu();
  char expected[96];
  std::snprintf(expected, sizeof expected, " 0x%04X in force (start-up setting 0x%04X): DIFFERENT",
                unsigned(now.value), unsigned(Processor::run_setting));
  EXPECT_NE(report.find(expected), std::string::npos) << report;
  EXPECT_EQ(fpu_description().find("DIFFERENT"), std::string::npos) << fpu_description();
}

// Where each bit loads alone (on x86 the control register holds no flag: the x87's are in its
// status word, SSE2's in bits the flags read takes), each control bit in which the other setting
// differs from the run's is seen on its own, in the setting in force and in the report.
TEST_F(FpuStartUp, EveryControlBitThatDiffersIsSeenOnItsOwn) {
  if (!Probe::control_bits_load_alone) {
    GTEST_SKIP() << Processor::unit << ": its control bits are not loaded one by one";
  }
  Probe::load_other_setting();
  const std::uint64_t other = std::uint64_t(Processor::read());
  int seen = 0;
  for (int bit = 0; bit < 32; ++bit) {
    const std::uint64_t mask = std::uint64_t{1} << bit;
    if (((other ^ Processor::run_setting) & mask) == 0) {
      continue;
    }
    const auto changed = static_cast<Processor::Image>(Processor::run_setting ^ mask);
    Processor::load(changed);
    const bool held = Processor::read() == changed && Probe::raised_flags() == 0;
    const FpuSetting now = current_fpu_setting();
    const std::string report = fpu_description();
    reset_fpu();
    if (!held) {
      continue;  // a status flag
    }
    ++seen;
    EXPECT_EQ(now.value, std::uint32_t(changed)) << "bit " << bit;
    EXPECT_NE(report.find("DIFFERENT"), std::string::npos) << "bit " << bit << ": " << report;
  }
  EXPECT_GT(seen, 0) << "no bit of the other setting is held";
}

// The flags read sees each exception that the arithmetic raises, alone, and the start-up clears
// it: inexact above all, which nearly every operation raises.
TEST_F(FpuStartUp, EachRaisedFlagIsSeenAndTheStartUpClearsIt) {
  if (Processor::control_bits == 0) {
    GTEST_SKIP() << Processor::unit << " has no flags";
  }
  const struct {
    double a;
    double b;
    char operation;
    const char* what;
  } cases[] = {
      {1.0, 3.0, '/', "inexact alone"},
      {1.0, 0.0, '/', "division by zero alone"},
      {0.0, 0.0, '/', "invalid alone"},
      {0x1p1023, 4.0, '*', "overflow"},
      {0x1.0000000000001p-1022, 0x1p-3, '*', "underflow"},
  };
  for (const auto& c : cases) {
    reset_fpu();
    ASSERT_EQ(Probe::raised_flags(), 0u);
    double a = c.a;
    double b = c.b;
    opaque(a);
    opaque(b);
    double result = c.operation == '/' ? a / b : a * b;
    opaque(result);
    EXPECT_NE(Probe::raised_flags(), 0u) << c.what;
    start_up();
    EXPECT_EQ(Probe::raised_flags(), 0u) << c.what;
  }
}

// The operation on values the compiler cannot know, rounded to binary64 in memory.
double computed(double a, double b, char operation) {
  opaque(a);
  opaque(b);
  double result = operation == '+' ? a + b : operation == '*' ? a * b : a / b;
  opaque(result);
  return result;
}

TEST_F(FpuStartUp, ThenArithmeticRoundsToNearestUnderflowsGraduallyAndNeverTraps) {
  Probe::load_other_setting();
  start_up();

  struct Case {
    double a;
    double b;
    char operation;
    double expected;
    const char* what;
  };
  constexpr double inf = std::numeric_limits<double>::infinity();
  // 1 + 2^-53 + 2^-64 lies just above the midpoint of 1 and 1 + 2^-52. Rounded to nearest in
  // binary64 it goes up; toward zero, downward or upward it goes the other way on one sign, and
  // at the x87's 64-bit precision it rounds first to the midpoint and then, ties to even, to 1.
  const Case cases[] = {
      {1.0, 0x1.002p-53, '+', 0x1.0000000000001p0, "round to nearest, 53 bits (positive)"},
      {-1.0, -0x1.002p-53, '+', -0x1.0000000000001p0, "round to nearest, 53 bits (negative)"},
      {0x1p-1022, 0.5, '*', 0x1p-1023, "a subnormal result (no flush-to-zero)"},
      {0x1p-1074, 2.0, '*', 0x1p-1073, "a subnormal operand (no denormals-are-zero)"},
      {0x1p-1022, -0x1p-52, '*', -0x1p-1074, "the smallest subnormal"},
      // Each exception gives its default result; a trap would end the test.
      {1.0, 0.0, '/', inf, "division by zero"},
      {0x1p1023, 4.0, '*', inf, "overflow"},
      {1.0, 3.0, '/', 0x1.5555555555555p-2, "inexact"},
      {0x1p-1074, 0.25, '*', 0.0, "underflow to zero"},
      {0.0, 0.0, '/', std::numeric_limits<double>::quiet_NaN(), "invalid"},
  };
  for (const Case& c : cases) {
    const double result = computed(c.a, c.b, c.operation);
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(result)) << c.what;
    } else {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(result), std::bit_cast<std::uint64_t>(c.expected))
          << c.what;
    }
  }

  // The workload's own narrowing keeps a binary32 subnormal.
  double smallest_normal = std::numeric_limits<float>::min();
  opaque(smallest_normal);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(to_single(smallest_normal * 0.5)), 0x00400000u);

  if (Probe::has_default_nan_mode) {
    // No default-NaN mode: a NaN operand's payload comes through.
    const double payload_nan = std::bit_cast<double>(std::uint64_t{0x7FF8000000012345});
    EXPECT_EQ(std::bit_cast<std::uint64_t>(computed(payload_nan, 1.0, '+')), 0x7FF8000000012345u);
  }
}

}  // namespace
}  // namespace trivelox::platform
