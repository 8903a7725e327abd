// Test label: target
#include "driver/scene.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "driver/frame.h"

namespace trivelox {
namespace {

TEST(SceneRandom, SequenceFromTheSceneSeed) {
  SceneRandom random;
  random.seed(scene_seed);
  std::vector<int> first;
  for (int i = 0; i < 9; ++i) {
    first.push_back(random.next());
  }
  EXPECT_EQ(first, (std::vector<int>{6129, 8778, 31709, 7954, 9931, 28665, 32166, 21219, 20738}));

  std::vector<int> last;
  for (int i = 9; i < 18000; ++i) {
    const int value = random.next();
    ASSERT_GE(value, 0);
    ASSERT_LE(value, 32767);
    if (i >= 17997) {
      last.push_back(value);
    }
  }
  EXPECT_EQ(last, (std::vector<int>{24155, 29395, 22979}));
}

TEST(SceneRandom, StartsFromOneBeforeAnySeed) {
  SceneRandom unseeded;
  std::vector<int> first;
  for (int i = 0; i < 4; ++i) {
    first.push_back(unseeded.next());
  }
  EXPECT_EQ(first, (std::vector<int>{16838, 5758, 10113, 17515}));
}

TEST(Scene, PreparedWorkloadHoldsTheKnownTriangles) {
  auto load = std::make_unique<Workload>();
  prepare_workload(*load);
  const TriangleTable& s = load->scene;
  const float first[3][3] = {
      {61.29f, 87.78f, 317.09f}, {79.54f, 99.31f, 286.65f}, {321.66f, 212.19f, 207.38f}};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(s.x[0][k], first[k][0]) << k;
    EXPECT_EQ(s.y[0][k], first[k][1]) << k;
    EXPECT_EQ(s.z[0][k], first[k][2]) << k;
  }
  EXPECT_EQ(s.x[1999][2], 241.55f);
  EXPECT_EQ(s.y[1999][2], 293.95f);
  EXPECT_EQ(s.z[1999][2], 229.79f);
  EXPECT_EQ(load->view.projection_scale, 4.0f);
}

}  // namespace
}  // namespace trivelox
