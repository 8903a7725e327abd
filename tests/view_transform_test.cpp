// Test label: target
#include "kernel/view_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "c_library.h"
#include "exact_float.h"

namespace trivelox {
namespace {

using testing::from_bits;
using testing::same_float;

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

ViewTransform view_at(float azimuth, float polar) {
  ViewTransform view;
  view.projection_scale = 4.0f;
  view.set_view(200.0f, azimuth, polar);
  return view;
}

TEST(ViewTransform, OriginMapsToCentreOfProjectionWhateverTheAngles) {
  for (float angle : {0.0f, 1.0f, 45.0f, 90.0f, 137.0f, 359.0f, 1999.0f}) {
    ViewTransform view = view_at(angle, 2 * angle);
    float sx = 0;
    float sy = 0;
    view.project_vertex(0, 0, 0, sx, sy);
    EXPECT_EQ(view.camera_point.cx, 0.0f) << angle;
    EXPECT_EQ(view.camera_point.cy, 0.0f) << angle;
    EXPECT_TRUE(same_float(view.camera_point.cz, 200.0f)) << angle;
    EXPECT_TRUE(same_float(sx, 144.0f)) << angle;
    EXPECT_TRUE(same_float(sy, 101.0f)) << angle;
  }
}

TEST(ViewTransform, ZeroAnglesLookDownTheWorldZAxis) {
  const ViewTransform view = view_at(0, 0);
  EXPECT_TRUE(same_float(view.y_to_cx, 1.0f));
  EXPECT_TRUE(same_float(view.x_to_cy, -1.0f));
  EXPECT_TRUE(same_float(view.z_to_cz, -1.0f));
  for (float weight : {view.x_to_cx, view.x_to_cz, view.y_to_cy, view.y_to_cz, view.z_to_cy}) {
    EXPECT_EQ(weight, 0.0f);
  }
  EXPECT_TRUE(same_float(view.view_distance, 200.0f));
  EXPECT_TRUE(same_float(view.projection_scale, 4.0f)) << "set_view must leave the scale alone";
}

struct VertexCase {
  const char* name;
  float x, y, z;
  CameraPoint camera;
  ScreenPoint screen;
};

TEST(ViewTransform, ProjectsVerticesWithTheZeroAngleView) {
  const VertexCase cases[] = {
      // 169.600006 and 112.199997: the binary32 values nearest 169.6 and 112.2, from binary64
      // steps rounded once.
      {"in front", 10, 20, 100, {20, -10, 100}, {169.6f, 112.2f}},
      // Behind the eye the division flips the point through the centre: left although cx > 0.
      {"behind the eye", 0, 10, 300, {10, 0, -100}, {131.2f, 101.0f}},
      {"cz zero", 1, 1, 200, {1, -1, 0}, {inf, inf}},
      {"at the eye", 0, 0, 200, {0, 0, 0}, {nan, nan}},
  };
  for (const VertexCase& c : cases) {
    ViewTransform view = view_at(0, 0);
    float sx = -1;
    float sy = -1;
    view.project_vertex(c.x, c.y, c.z, sx, sy);
    EXPECT_EQ(view.camera_point.cx, c.camera.cx) << c.name;
    EXPECT_EQ(view.camera_point.cy, c.camera.cy) << c.name;
    EXPECT_EQ(view.camera_point.cz, c.camera.cz) << c.name;
    EXPECT_TRUE(same_float(sx, c.screen.sx)) << c.name;
    EXPECT_TRUE(same_float(sy, c.screen.sy)) << c.name;
  }
}

// The eight weights x_to_cx, x_to_cy, x_to_cz, y_to_cx, y_to_cy, y_to_cz, z_to_cy, z_to_cz.
struct ViewCase {
  float azimuth;  // in degrees
  float polar;
  std::uint32_t weights[8];
  // The weights (bit i for weight i) that come from a cosine within 1e-15 of its zero. There the
  // low digits are the C library's: glibc's are written here; the port's test/c_library.h says
  // how far another library's may be (MinGW-w64's cosine, through the x87's, is 3.3e-5 off at
  // 810 degrees).
  unsigned near_a_zero = 0;
};

constexpr double near_zero_latitude = testing::cosine_near_zero_latitude;

TEST(ViewTransform, WeightsOfKnownViewsBitForBit) {
  const ViewCase cases[] = {
      {30,
       30,
       {0xBF000000, 0xBF400000, 0xBEDDB3D7, 0x3F5DB3D7, 0xBEDDB3D7, 0xBE800000, 0x3F000000,
        0xBF5DB3D7}},
      {1234,
       1234,
       {0xBEE0722F, 0xBF4ECDFF, 0x3EC9BB10, 0xBF66175E, 0x3EC9BB13, 0xBE44C803, 0x3EE0722C,
        0x3F66175E}},
      // Equal angles, yet cos_az is -0.94551855 and -cos_pol 0.94551802, -sin_az 0.32556817 and
      // sin_pol -0.32556978: the azimuth's radians stay binary64, the polar angle's are rounded.
      {1999,
       1999,
       {0x3EA6B0DF, 0xBF64DD80, 0xBE9D9C31, 0xBF720D81, 0xBE9D9BF8, 0xBDD913FD, 0xBEA6B115,
        0x3F720D78}},
      // 810 degrees is a zero of the cosine: cos_az comes out as 5.5109107e-16, the cosine of the
      // binary64 radians 810 * (atan(1) / 45). Written as (810 * atan(1)) / 45, the radians are
      // one unit in the last place off, and y_to_cx, x_to_cy and x_to_cz change: their cosine
      // becomes 4.2 times as large, far outside near_zero_latitude.
      {810,
       810,
       {0xBF800000, 0x19BEAC2F, 0xA61ED758, 0x261ED758, 0x3319A6A2, 0xBF800000, 0x3F800000,
        0x3319A6A2},
       0b1110},
      // Unequal angles, each way round: the azimuth alone turns x_to_cx and y_to_cx, the polar
      // angle alone z_to_cy and z_to_cz, and the angles swapped give another view.
      {20,
       1234,
       {0xBEAF1D44, 0x3F58370F, 0xBED2E905, 0x3F708FB2, 0x3E9D6447, 0xBE1987B5, 0x3EE0722C,
        0x3F66175E}},
      {1234,
       20,
       {0xBEE0722F, 0x3F58370F, 0x3E9D6446, 0xBF66175E, 0xBED2E908, 0xBE1987B6, 0x3EAF1D43,
        0xBF708FB2}},
  };
  for (const ViewCase& c : cases) {
    const ViewTransform view = view_at(c.azimuth, c.polar);
    const float got[8] = {view.x_to_cx, view.x_to_cy, view.x_to_cz, view.y_to_cx,
                          view.y_to_cy, view.y_to_cz, view.z_to_cy, view.z_to_cz};
    for (int i = 0; i < 8; ++i) {
      const float expected = from_bits(c.weights[i]);
      if ((c.near_a_zero >> i & 1) != 0 && near_zero_latitude != 0) {
        EXPECT_NEAR(got[i], expected, near_zero_latitude * std::fabs(expected))
            << c.azimuth << " and " << c.polar << " degrees, weight " << i;
      } else {
        EXPECT_TRUE(same_float(got[i], expected))
            << c.azimuth << " and " << c.polar << " degrees, weight " << i;
      }
    }
  }
}

// Weights, vertex and results chosen so that one rounding decides the result: each row's
// binary32 results change if its sum is added in another grouping or order, or if its division
// becomes a multiplication by a reciprocal.
struct CraftedProjection {
  const char* name;
  ViewTransform view;
  float vertex[3];
  std::uint32_t expected[5];  // cx, cy, cz, sx, sy
};

TEST(ViewTransform, EachSumInItsOrderAndEachDivisionByCz) {
  const CraftedProjection cases[] = {
      // 3 * 2^40 - 6 * 2^39 cancels exactly and leaves 7 * 2^-20; in either other grouping the
      // 7 * 2^-20 is lost against 3 * 2^40, and cy is 0.
      {"cy's three terms",
       {.x_to_cx = 1,
        .x_to_cy = 0x1p40f,
        .y_to_cy = -0x1p39f,
        .z_to_cy = 0x1p-20f,
        .z_to_cz = -1,
        .view_distance = 200,
        .projection_scale = 4,
        .camera_point = {}},
       {3, 6, 7},
       {0x40400000, 0x36E00000, 0x43410000, 0x4311FD59, 0x42C9FFFF}},
      // 3072 + 2^63 rounds to 2^63 + 4096 (a tie, to even), which leaves 4096, plus 200: 4296.
      // Each of the other 14 groupings and orders of the four terms gives another cz.
      {"cz's four terms",
       {.x_to_cy = -1,
        .x_to_cz = 1024,
        .y_to_cx = 1,
        .y_to_cz = 0x1p62f,
        .z_to_cz = -0x1p61f,
        .view_distance = 200,
        .projection_scale = 4,
        .camera_point = {}},
       {3, 2, 4},
       {0x40000000, 0xC0400000, 0x45864000, 0x43100F41, 0x42CA280B}},
      // The view of both angles 0. The vertex lands within a few millionths of the screen's
      // corner (0, 0), where sx and sy are small differences that keep the quotients' last bits:
      // with a multiplication by 1 / cz, in either coordinate or shared, that coordinate is one
      // unit in the last place off.
      {"divisions by cz",
       {.x_to_cy = -1,
        .y_to_cx = 1,
        .z_to_cz = -1,
        .view_distance = 200,
        .projection_scale = 4,
        .camera_point = {}},
       {-0x1.68b7c4p+6f, -0x1.c20122p+6f, 0x1.8ffefep+6f},
       {0xC2E10091, 0x42B45BE2, 0x42C80081, 0x35A3D6A0, 0x34CCCC48}},
  };
  for (const CraftedProjection& c : cases) {
    ViewTransform view = c.view;
    float sx = -1;
    float sy = -1;
    view.project_vertex(c.vertex[0], c.vertex[1], c.vertex[2], sx, sy);
    const CameraPoint camera = view.camera_point;
    const float got[5] = {camera.cx, camera.cy, camera.cz, sx, sy};
    const char* const names[5] = {"cx", "cy", "cz", "sx", "sy"};
    for (int i = 0; i < 5; ++i) {
      EXPECT_TRUE(same_float(got[i], from_bits(c.expected[i]))) << c.name << ", " << names[i];
    }
  }
}

TEST(ViewTransform, BeforeAnyViewEveryPointIsAtTheEye) {
  ViewTransform view;
  view.projection_scale = 4.0f;
  float sx = 0;
  float sy = 0;
  view.project_vertex(61.29f, 87.78f, 317.09f, sx, sy);
  EXPECT_EQ(view.camera_point.cz, 0.0f);
  EXPECT_TRUE(std::isnan(sx));
  EXPECT_TRUE(std::isnan(sy));
}

}  // namespace
}  // namespace trivelox
