// The host's start-up gives the floating-point unit the run's one setting whatever setting it
// finds there, and the arithmetic then rounds to nearest and underflows gradually.
#include "platform/fpu.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "kernel/barrier.h"
#include "kernel/numeric_rules.h"
#include "platform/port.h"

namespace trivelox::platform {
namespace {

// Another setting than the run's, with status flags raised: round toward zero, flush-to-zero and
// denormals-are-zero or default NaN where the unit has them, the division-by-zero trap enabled
// (nothing here divides by zero) and, on the x87, 64-bit precision. raised_flags() reads the
// sticky exception flags of the unit that computes.
#if TRIVELOX_X87_MATH
void load_other_setting() noexcept {
  std::feraiseexcept(FE_INEXACT);
  const std::uint16_t word = 0x0F7B;  // RC toward zero, PC 64 bits, ZM clear
  asm volatile("fldcw %0" : : "m"(word));
}

std::uint32_t raised_flags() noexcept {
  std::uint16_t status = 0;
  asm volatile("fnstsw %0" : "=m"(status));
  return status & 0x3F;
}
#elif defined(__i386__) || defined(__x86_64__)
void load_other_setting() noexcept {
  // FTZ, RC toward zero, ZM clear, DAZ; the inexact and overflow flags
  const std::uint32_t value = 0x8000 | 0x6000 | 0x1D80 | 0x40 | 0x28;
  asm volatile("ldmxcsr %0" : : "m"(value));
}

std::uint32_t raised_flags() noexcept {
  std::uint32_t value = 0;
  asm volatile("stmxcsr %0" : "=m"(value));
  return value & 0x3F;
}
#else
#if defined(__aarch64__)
void load_other_setting() noexcept {
  const std::uint64_t control = 0x02000000 | 0x01000000 | 0x00C00000 | 0x200;  // DN FZ RZ DZE
  const std::uint64_t status = 0x9F;  // every cumulative flag
  asm volatile("msr fpcr, %0\n\tmsr fpsr, %1" : : "r"(control), "r"(status) : "memory");
}
#elif defined(__arm__)
void load_other_setting() noexcept {
  const std::uint32_t value = 0x02000000 | 0x01000000 | 0x00C00000 | 0x200 | 0x9F;
  asm volatile("vmsr fpscr, %0" : : "r"(value) : "memory");
}
#elif defined(__powerpc__)
void load_other_setting() noexcept {
  // FX, OX and XX raised; ZE, NI, RN toward zero
  const std::uint64_t value = 0x80000000 | 0x10000000 | 0x02000000 | 0x10 | 0x4 | 0x1;
  asm volatile("mtfsf 0xff, %0" : : "d"(std::bit_cast<double>(value)) : "memory");
}
#elif defined(__s390x__)
void load_other_setting() noexcept {
  // division-by-zero mask, the overflow and inexact flags, BFP rounding toward zero
  const std::uint32_t value = 0x40000000 | 0x00200000 | 0x00080000 | 0x1;
  asm volatile("sfpc %0" : : "d"(value) : "memory");
}
#elif defined(__riscv)
void load_other_setting() noexcept {
  const std::uint32_t value = 0x20 | 0x04 | 0x01;  // frm toward zero; OF and NX
  asm volatile("fscsr %0" : : "r"(value) : "memory");
}
#else
void load_other_setting() noexcept {
  std::feraiseexcept(FE_INEXACT);
  std::fesetround(FE_TOWARDZERO);
}
#endif

std::uint32_t raised_flags() noexcept {
  return std::uint32_t(std::fetestexcept(FE_ALL_EXCEPT));
}
#endif

// Each test leaves the environment as it found it, whatever the start-up does.
class FpuStartUp : public ::testing::Test {
 protected:
  void SetUp() override { std::fegetenv(&saved_); }
  void TearDown() override { std::fesetenv(&saved_); }

 private:
  std::fenv_t saved_;
};

TEST_F(FpuStartUp, ReplacesAnySettingWithTheRunsOneAndClearsTheFlags) {
  load_other_setting();
  ASSERT_NE(current_fpu_setting().value, expected_fpu_setting()) << "the other setting reads back";
  ASSERT_NE(raised_flags(), 0u);

  start_up();

  const FpuSetting now = current_fpu_setting();
  EXPECT_EQ(now.value, expected_fpu_setting()) << now.unit << ", " << now.register_name;
  EXPECT_EQ(raised_flags(), 0u);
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
  load_other_setting();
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

#if defined(__arm__) || defined(__aarch64__)
  // No default-NaN mode: a NaN operand's payload comes through.
  const double payload_nan = std::bit_cast<double>(std::uint64_t{0x7FF8000000012345});
  EXPECT_EQ(std::bit_cast<std::uint64_t>(computed(payload_nan, 1.0, '+')), 0x7FF8000000012345u);
#endif
}

}  // namespace
}  // namespace trivelox::platform
