#include "kernel/view_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "exact_float.h"

namespace trivelox {
namespace {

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

TEST(ViewTransform, ScreenPointsAreRoundedFromBinary64) {
  // 169.6 and 112.2 come out as the binary32 values nearest to them only if the steps of the
  // projection are carried in binary64 and rounded once.
  ViewTransform view = view_at(0, 0);
  float sx = 0;
  float sy = 0;
  view.project_vertex(10, 20, 100, sx, sy);
  EXPECT_EQ(double(sx), 169.600006103515625);
  EXPECT_EQ(double(sy), 112.1999969482421875);
}

TEST(ViewTransform, AzimuthKeepsBinary64RadiansWhilePolarIsRounded) {
  // Equal angles, yet the azimuth's and the polar angle's sines and cosines differ.
  const ViewTransform view = view_at(1999, 1999);
  EXPECT_TRUE(same_float(view.y_to_cx, -0.94551855f));
  EXPECT_TRUE(same_float(view.z_to_cz, 0.94551802f));
  EXPECT_TRUE(same_float(view.x_to_cx, 0.32556817f));
  EXPECT_TRUE(same_float(view.z_to_cy, -0.32556978f));
}

TEST(ViewTransform, WeightsAreProductsRoundedOnce) {
  // The mixed weights are products of the rounded sines and cosines, rounded once more.
  for (float angle : {30.0f, 1234.0f}) {
    const ViewTransform view = view_at(angle, angle);
    const double cos_az = view.y_to_cx;
    const double sin_az = -double(view.x_to_cx);
    const double cos_pol = -double(view.z_to_cz);
    const double sin_pol = view.z_to_cy;
    EXPECT_TRUE(same_float(view.x_to_cy, float(-(cos_pol * cos_az)))) << angle;
    EXPECT_TRUE(same_float(view.x_to_cz, float(-(sin_pol * cos_az)))) << angle;
    EXPECT_TRUE(same_float(view.y_to_cy, float(-(cos_pol * sin_az)))) << angle;
    EXPECT_TRUE(same_float(view.y_to_cz, float(-(sin_pol * sin_az)))) << angle;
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
