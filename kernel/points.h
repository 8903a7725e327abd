// The points that pass between the view transform and the perspective gradients.
#pragma once

#include "kernel/numeric_rules.h"

namespace trivelox {

// A vertex in camera space: cx to the eye's right, cy up, cz the depth along the line of sight
// (positive in front of the eye).
struct CameraPoint {
  float cx = 0;
  float cy = 0;
  float cz = 0;
};

// A projected vertex in screen units: sx grows to the right, sy downward; the centre of
// projection is (144, 101).
struct ScreenPoint {
  float sx = 0;
  float sy = 0;
};

}  // namespace trivelox
