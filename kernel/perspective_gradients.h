// Perspective gradients: per triangle, three screen-space linear functions a*sx + b*sy + c (a
// common denominator w and the numerators of u and v), evaluated at screen points.
#pragma once

#include "kernel/barrier.h"
#include "kernel/points.h"

namespace trivelox {

// What evaluate_gradients delivers at one screen point.
struct GradientSample {
  float u = 0;
  float v = 0;
  float w = 0;
};

// One instance lives for the whole run; every setup_gradients overwrites all nine coefficients.
//
// In exact arithmetic the triples are e2 x e1, p0 x e2 and e1 x p0 (e1 = p1 - p0, e2 = p2 - p0),
// with the x components scaled by 1/1024 and the y components by 1/896, so that u and v are the
// triangle-frame coordinates of the point seen along (sx/1024, sy/896, 1).
//
// setup_gradients writes all nine coefficients here, evaluate_gradients the samples to the
// caller's places; the caller keeps both observable, with one barrier after the evaluations.
//
// Arithmetic: binary64 operations in the order written, binary32 wherever to_single(...) converts.
// Straight-line code: no test of the inputs, degenerate triangles give IEEE infinities and NaNs.
struct PerspectiveGradients {
  float wx = 0;
  float wy = 0;
  float wc = 0;
  float ux = 0;
  float uy = 0;
  float uc = 0;
  float vx = 0;
  float vy = 0;
  float vc = 0;

  void setup_gradients(CameraPoint p0, CameraPoint p1, CameraPoint p2) noexcept;

  void evaluate_gradients(float sx, float sy, float& u_out, float& v_out,
                          float& w_out) const noexcept;
};

inline void PerspectiveGradients::setup_gradients(CameraPoint p0, CameraPoint p1,
                                                  CameraPoint p2) noexcept {
  double x0 = p0.cx;
  double y0 = p0.cy;
  double z0 = p0.cz;
  // The edges are binary64 subtractions, rounded to binary32 before they are used.
  keep_binary64(x0);
  keep_binary64(y0);
  keep_binary64(z0);
  const double e1x = to_single(double(p1.cx) - x0);
  const double e1y = to_single(double(p1.cy) - y0);
  const double e1z = to_single(double(p1.cz) - z0);
  const double e2x = to_single(double(p2.cx) - x0);
  const double e2y = to_single(double(p2.cy) - y0);
  const double e2z = to_single(double(p2.cz) - z0);

  // x coefficients times 2^-10 (exact), y coefficients divided by 896 (not by a reciprocal).
  wx = to_single((e2y * e1z - e1y * e2z) * 0.0009765625);
  wy = to_single((e2z * e1x - e1z * e2x) / 896.0);
  wc = to_single(e1y * e2x - e2y * e1x);
  ux = to_single((y0 * e2z - z0 * e2y) * 0.0009765625);
  uy = to_single((z0 * e2x - x0 * e2z) / 896.0);
  uc = to_single(x0 * e2y - y0 * e2x);
  vx = to_single((z0 * e1y - y0 * e1z) * 0.0009765625);
  vy = to_single((x0 * e1z - z0 * e1x) / 896.0);
  vc = to_single(y0 * e1x - x0 * e1y);
}

inline void PerspectiveGradients::evaluate_gradients(float sx, float sy, float& u_out, float& v_out,
                                                     float& w_out) const noexcept {
  const double x = sx;
  const double y = sy;

  const float w = to_single((double(wx) * x + double(wy) * y) + double(wc));
  // Two divisions by the binary32 w, not one reciprocal.
  const float u = to_single((double(ux) * x + double(uy) * y + double(uc)) / double(w));
  const float v = to_single((double(vx) * x + double(vy) * y + double(vc)) / double(w));
  u_out = u;
  v_out = v;
  w_out = w;
}

}  // namespace trivelox
