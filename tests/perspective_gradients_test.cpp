#include "kernel/perspective_gradients.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "exact_float.h"

namespace trivelox {
namespace {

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
