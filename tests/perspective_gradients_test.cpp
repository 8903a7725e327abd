// Test label: target
#include "kernel/perspective_gradients.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "exact_float.h"

namespace trivelox {
namespace {

using testing::from_bits;
using testing::same_float;

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

struct Sample {
  float sx, sy;
  GradientSample expected;
};

struct GradientCase {
  const char* name;
  CameraPoint p0, p1, p2;
  // wx, wy, wc, ux, uy, uc, vx, vy, vc; zeros are +0
  std::array<float, 9> coefficients;
  std::vector<Sample> samples;
};

std::array<float, 9> coefficients_of(const PerspectiveGradients& g) {
  return {g.wx, g.wy, g.wc, g.ux, g.uy, g.uc, g.vx, g.vy, g.vc};
}

const GradientCase cases[] = {
    {"unit right triangle at depth 7",
     {0, 0, 7},
     {1, 0, 7},
     {0, 1, 7},
     {0, 0, -1, -7.0f / 1024, 0, 0, 0, -1.0f / 128, 0},
     {{128, 64, {0.875f, 0.5f, -1}}, {0, 0, {-0.0f, -0.0f, -1}}, {1024, 896, {7, 7, -1}}}},
    {"same triangle with p1 and p2 exchanged",
     {0, 0, 7},
     {0, 1, 7},
     {1, 0, 7},
     {0, 0, 1, 0, float(7.0 / 896), 0, 7.0f / 1024, 0, 0},
     {{128, 64, {0.5f, 0.875f, 1}}}},
    {"two equal points",
     {1, 2, 3},
     {1, 2, 3},
     {4, 5, 6},
     {0, 0, 0, -3.0f / 1024, float(6.0 / 896), -3, 0, 0, 0},
     {{0, 0, {-inf, nan, 0}},
      {100, 50, {-inf, nan, 0}},
      {0, 1000, {inf, nan, 0}},
      {-1024, 0, {nan, nan, 0}}}},
    {"three points on a line",
     {1, 0, 5},
     {2, 0, 5},
     {3, 0, 5},
     {0, 0, 0, 0, float(10.0 / 896), 0, 0, float(-5.0 / 896), 0},
     {{100, 50, {inf, -inf, 0}}, {100, -50, {-inf, inf, 0}}, {0, 0, {nan, nan, 0}}}},
    {"plane through the eye",
     {0, 0, 0},
     {1, 0, 0},
     {0, 1, 0},
     {0, 0, -1, 0, 0, 0, 0, 0, 0},
     {{0, 0, {-0.0f, -0.0f, -1}}, {300, -20, {-0.0f, -0.0f, -1}}, {-7, 9, {-0.0f, -0.0f, -1}}}},
};

TEST(PerspectiveGradients, CoefficientsAndSamplesOfKnownTriangles) {
  for (const GradientCase& c : cases) {
    PerspectiveGradients g;
    g.setup_gradients(c.p0, c.p1, c.p2);
    const std::array<float, 9> got = coefficients_of(g);
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_TRUE(same_float(got[i], c.coefficients[i])) << c.name << ", coefficient " << i;
    }
    for (const Sample& s : c.samples) {
      GradientSample r{-9, -9, -9};
      g.evaluate_gradients(s.sx, s.sy, r.u, r.v, r.w);
      EXPECT_TRUE(same_float(r.u, s.expected.u)) << c.name << " u at " << s.sx << "," << s.sy;
      EXPECT_TRUE(same_float(r.v, s.expected.v)) << c.name << " v at " << s.sx << "," << s.sy;
      EXPECT_TRUE(same_float(r.w, s.expected.w)) << c.name << " w at " << s.sx << "," << s.sy;
    }
  }
}

// Points whose y coefficients change if a division by 896 becomes a multiplication by 1/896.
// z0 * e2x is 896 * T exactly, T = 1 + 2^-11 + 2^-24 halfway between two binary32 values, and
// x0 * e2z adds 2^-43: the quotient lies just above the halfway point and rounds up, while the
// product with 1/896 (a touch small) lands on the halfway point and rounds to even, one unit in
// the last place lower. The same for e2z * e1x - e1z * e2x and for x0 * e1z - z0 * e1x.
struct CraftedSetUp {
  const char* name;
  CameraPoint p0, p1, p2;
  std::uint32_t coefficients[9];  // wx, wy, wc, ux, uy, uc, vx, vy, vc
};

TEST(PerspectiveGradients, EachDivisionBy896) {
  const CraftedSetUp cases[] = {
      {"wy",
       {0, 0, 0},
       {0x1.001p+7f, 0, -0x1p-22f},
       {0x1p-21f, 0, 0x1.c01cp+2f},
       {0x80000000, 0x3F801001, 0, 0, 0, 0, 0, 0x80000000, 0}},
      {"uy and vy",
       {-0x1p-22f, 0, 0x1.c01cp+2f},
       {-0x1.001p+7f, 0, 0x1.c01bfep+2f},
       {0x1.001p+7f, 0, 0x1.c01c02p+2f},
       {0x80000000, 0, 0, 0, 0x3F801001, 0x80000000, 0, 0x3F801001, 0}},
  };
  for (const CraftedSetUp& c : cases) {
    PerspectiveGradients g;
    g.setup_gradients(c.p0, c.p1, c.p2);
    const std::array<float, 9> got = coefficients_of(g);
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_TRUE(same_float(got[i], from_bits(c.coefficients[i])))
          << c.name << ", coefficient " << i;
    }
  }
}

// Coefficients set directly and evaluated at (64, 32); each row's results change if its sum is
// added in another grouping, if a division by w becomes a multiplication by 1/w, or if binary32
// results do not underflow gradually.
struct CraftedEvaluation {
  const char* name;
  PerspectiveGradients coefficients;
  std::uint32_t expected[3];  // u, v, w
};

TEST(PerspectiveGradients, EachSumInItsOrderEachDivisionByWAndGradualUnderflow) {
  const CraftedEvaluation cases[] = {
      // 2^60 - 2^60 cancels exactly and leaves 1.5; in either other grouping the 1.5 is lost
      // against 2^60, w is 0 and u and v are infinite.
      {"w's three terms",
       {.wx = 0x1p54f, .wy = -0x1p55f, .wc = 1.5f, .uc = 3, .vc = -3},
       {0x40000000, 0xC0000000, 0x3FC00000}},
      {"u's numerator",
       {.wc = 2, .ux = 0x1p54f, .uy = -0x1p55f, .uc = 1.5f, .vc = 1},
       {0x3F400000, 0x3F000000, 0x40000000}},
      {"v's numerator",
       {.wc = 2, .uc = 1, .vx = -0x1p44f, .vy = 0x1p45f, .vc = 0.0625f},
       {0x3F000000, 0x3D000000, 0x40000000}},
      // w is 7 and the numerators are 7 * T + 2^-50 and its negative, T = 1 + 2^-11 + 2^-24
      // halfway between two binary32 values: each quotient lies just beyond the halfway point
      // and rounds away from it, while the product with 1/7 lands on it and rounds to even.
      {"divisions by w",
       {.wx = 0x1p-4f,
        .wy = 0x1p-4f,
        .wc = 1,
        .ux = 0x1.c038p-4f,
        .uy = 0x1.cp-27f,
        .uc = 0x1p-50f,
        .vx = -0x1.c038p-4f,
        .vy = -0x1.cp-27f,
        .vc = -0x1p-50f},
       {0x3F801001, 0xBF801001, 0x40E00000}},
      // w = 3 * 2^-140 from subnormal coefficients: flushed to zero, or its coefficients read as
      // zeros, it is 0 and u infinite.
      {"subnormal w",
       {.wx = 0x1p-145f, .wy = 0x1p-145f, .ux = 0x1p-145f, .vc = -0x1p-20f},
       {0x3F2AAAAB, 0xFAAAAAAB, 0x00000600}},
      // u = 3 * 2^-141 and v = -5 * 2^-145, both subnormal, from one subnormal coefficient each.
      {"subnormal u and v",
       {.wc = 2, .ux = 0x1.8p-145f, .vy = -0x1.4p-147f},
       {0x00000300, 0x80000050, 0x40000000}},
  };
  for (const CraftedEvaluation& c : cases) {
    GradientSample r{-9, -9, -9};
    c.coefficients.evaluate_gradients(64, 32, r.u, r.v, r.w);
    EXPECT_TRUE(same_float(r.u, from_bits(c.expected[0]))) << c.name << ": u";
    EXPECT_TRUE(same_float(r.v, from_bits(c.expected[1]))) << c.name << ": v";
    EXPECT_TRUE(same_float(r.w, from_bits(c.expected[2]))) << c.name << ": w";
  }
}

TEST(PerspectiveGradients, VerticesSeenFromTheEyeHaveTheirTriangleCoordinates) {
  // Seen along (sx/1024, sy/896, 1), p0 is (0, 0), p1 is (1, 0) and p2 is (0, 1).
  const CameraPoint p[3] = {{-20.5f, 13.25f, 80}, {31, -7.5f, 120.5f}, {4.75f, 40, 95}};
  const GradientSample want[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  PerspectiveGradients g;
  g.setup_gradients(p[0], p[1], p[2]);
  for (int k = 0; k < 3; ++k) {
    GradientSample r;
    g.evaluate_gradients(1024 * p[k].cx / p[k].cz, 896 * p[k].cy / p[k].cz, r.u, r.v, r.w);
    EXPECT_NEAR(r.u, want[k].u, 1e-4) << "vertex " << k;
    EXPECT_NEAR(r.v, want[k].v, 1e-4) << "vertex " << k;
  }
}

TEST(PerspectiveGradients, ExchangingTheLastTwoPointsExchangesUAndVAndNegatesW) {
  const CameraPoint p0{-3, 2, 50}, p1{10, 4, 61}, p2{1, -8, 44};
  PerspectiveGradients a;
  PerspectiveGradients b;
  a.setup_gradients(p0, p1, p2);
  b.setup_gradients(p0, p2, p1);
  GradientSample ra;
  GradientSample rb;
  a.evaluate_gradients(37, -12, ra.u, ra.v, ra.w);
  b.evaluate_gradients(37, -12, rb.u, rb.v, rb.w);
  EXPECT_NEAR(ra.u, rb.v, 1e-5);
  EXPECT_NEAR(ra.v, rb.u, 1e-5);
  EXPECT_FLOAT_EQ(ra.w, -rb.w);
}

TEST(PerspectiveGradients, EvaluationBeforeAnySetUpReadsZeros) {
  const PerspectiveGradients g;
  GradientSample r;
  g.evaluate_gradients(12, 34, r.u, r.v, r.w);
  EXPECT_TRUE(same_float(r.w, 0.0f));
  EXPECT_TRUE(std::isnan(r.u));
  EXPECT_TRUE(std::isnan(r.v));
}

}  // namespace
}  // namespace trivelox
