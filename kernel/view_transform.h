// The view transform: world space to camera space to screen, one view per frame.
#pragma once

#include <cmath>

#include "kernel/barrier.h"
#include "kernel/points.h"

namespace trivelox {

// One instance lives for the whole run. set_view fills the eight weights and the view distance
// once per frame and stores them before returning; project_vertex applies them to one vertex,
// leaving its camera point here for the caller to copy and writing its screen point to the
// caller's places. The caller keeps the camera point observable once it has copied it (before
// the next projection overwrites it), and its own places too: a barrier here, before the copy,
// would make LLVM read the copy back from memory.
//
// Arithmetic: each operation is binary64, in the order written; a value becomes binary32 exactly
// where it is converted with to_single(...). A product of two floats is exact in binary64.
struct ViewTransform {
  float x_to_cx = 0;  // weight of world x in cx
  float x_to_cy = 0;
  float x_to_cz = 0;
  float y_to_cx = 0;
  float y_to_cy = 0;
  float y_to_cz = 0;
  float z_to_cy = 0;  // world z has no weight in cx: camera x is horizontal
  float z_to_cz = 0;
  float view_distance = 0;     // translation along cz
  float projection_scale = 0;  // set once by the driver, never by set_view
  CameraPoint camera_point;    // of the vertex last projected

  // Eye at `distance` from the origin, looking at it; angles in degrees, not reduced modulo 360.
  void set_view(float distance, float azimuth, float polar) noexcept;

  void project_vertex(float x, float y, float z, float& sx_out, float& sy_out) noexcept;
};

inline void ViewTransform::set_view(float distance, float azimuth, float polar) noexcept {
  // The degree factor is computed on every call; keep the compiler from folding it.
  double one = 1.0;
  opaque(one);
  const double degree = std::atan(one) / 45.0;

  // The azimuth's radians stay binary64; the polar angle's are rounded to binary32 first. The
  // driver passes equal angles: they stay two multiplications, not one shared.
  opaque(polar);
  double azimuth_radians = double(azimuth) * degree;
  float polar_radians = to_single(double(polar) * degree);

  const float cos_az = to_single(std::cos(azimuth_radians));
  const float cos_pol = to_single(std::cos(double(polar_radians)));
  // A sine and a cosine of one argument stay two calls, not one merged sincos.
  opaque(azimuth_radians);
  opaque(polar_radians);
  const float sin_az = to_single(std::sin(azimuth_radians));
  const float sin_pol = to_single(std::sin(double(polar_radians)));

  x_to_cx = -sin_az;
  x_to_cy = to_single(-(double(cos_pol) * double(cos_az)));
  x_to_cz = to_single(-(double(sin_pol) * double(cos_az)));
  y_to_cx = cos_az;
  y_to_cy = to_single(-(double(cos_pol) * double(sin_az)));
  y_to_cz = to_single(-(double(sin_pol) * double(sin_az)));
  z_to_cy = sin_pol;
  z_to_cz = -cos_pol;
  view_distance = distance;
  publish(*this);
}

inline void ViewTransform::project_vertex(float x, float y, float z, float& sx_out,
                                          float& sy_out) noexcept {
  const double world_x = x;
  const double world_y = y;
  const double world_z = z;

  const float cx = to_single(double(x_to_cx) * world_x + double(y_to_cx) * world_y);
  const float cy = to_single((double(x_to_cy) * world_x + double(y_to_cy) * world_y) +
                             double(z_to_cy) * world_z);
  const float cz = to_single(
      ((double(x_to_cz) * world_x + double(y_to_cz) * world_y) + double(z_to_cz) * world_z) +
      double(view_distance));
  camera_point.cx = cx;
  camera_point.cy = cy;
  camera_point.cz = cz;

  // Each coordinate divides by cz itself: no shared reciprocal.
  const float sx = to_single((double(projection_scale) * double(cx) / double(cz) + 4.5) * 32.0);
  const float sy =
      to_single(199.0 - (double(projection_scale) * double(cy) / double(cz) + 3.5) * 28.0);
  sx_out = sx;
  sy_out = sy;
}

}  // namespace trivelox
