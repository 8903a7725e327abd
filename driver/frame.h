// One frame of the workload: the view for the frame, then the full pass over every triangle.
#pragma once

#include "driver/scene.h"
#include "kernel/barrier.h"
#include "kernel/inline.h"
#include "kernel/perspective_gradients.h"
#include "kernel/points.h"
#include "kernel/view_transform.h"

namespace trivelox {

inline constexpr int frame_count = 2000;
inline constexpr float viewing_distance = 200.0f;
inline constexpr float projection_scale = 4.0f;

// The working values of one triangle pass, overwritten by every triangle: the screen and camera
// points of the three vertices, then the gradient samples at them.
struct TriangleWork {
  ScreenPoint screen[vertices_per_triangle];
  CameraPoint camera[vertices_per_triangle];
  GradientSample sample[vertices_per_triangle];
};

// Everything the workload touches. One instance, in static storage, for the whole run.
struct Workload {
  ViewTransform view;
  PerspectiveGradients gradients;
  TriangleTable scene;
  SceneRandom random;
  TriangleWork work;
};

// Fixes the projection scale and builds the scene: everything before the timed frames.
inline void prepare_workload(Workload& load) noexcept {
  load.view.projection_scale = projection_scale;
  load.random.seed(scene_seed);
  generate_scene(load.scene, load.random);
}

// The benchmark observes nothing; the trace and the verifier look at each finished triangle.
struct NoObserver {
  void operator()(int, int, const TriangleWork&) const noexcept {}
};

// The pass of one triangle under the current view: project its three vertices, copying each
// camera point as it comes, set up its gradients and evaluate them at the three screen points.
TRIVELOX_INLINE void render_triangle(Workload& load, int t) noexcept {
  ViewTransform& view = load.view;
  PerspectiveGradients& gradients = load.gradients;
  const TriangleTable& scene = load.scene;
  TriangleWork& work = load.work;

  view.project_vertex(scene.x[t][0], scene.y[t][0], scene.z[t][0], work.screen[0].sx,
                      work.screen[0].sy);
  work.camera[0] = view.camera_point;
  view.project_vertex(scene.x[t][1], scene.y[t][1], scene.z[t][1], work.screen[1].sx,
                      work.screen[1].sy);
  work.camera[1] = view.camera_point;
  view.project_vertex(scene.x[t][2], scene.y[t][2], scene.z[t][2], work.screen[2].sx,
                      work.screen[2].sy);
  work.camera[2] = view.camera_point;

  gradients.setup_gradients(work.camera[0], work.camera[1], work.camera[2]);

  gradients.evaluate_gradients(work.screen[0].sx, work.screen[0].sy, work.sample[0].u,
                               work.sample[0].v, work.sample[0].w);
  gradients.evaluate_gradients(work.screen[1].sx, work.screen[1].sy, work.sample[1].u,
                               work.sample[1].v, work.sample[1].w);
  gradients.evaluate_gradients(work.screen[2].sx, work.screen[2].sy, work.sample[2].u,
                               work.sample[2].v, work.sample[2].w);

  // The record is observable storage: this triangle's stores all land before the next begins.
  publish(work);
}

// Renders frame `frame` (view angles in degrees, equal to the frame index) and calls
// after_triangle(frame, triangle, work) once each triangle's pass is complete.
template <class Observer>
inline void render_frame(Workload& load, int frame, Observer&& after_triangle) noexcept {
  // Nothing computed for an earlier frame may be reused in this one.
  clobber_memory();
  const float angle = float(frame);
  load.view.set_view(viewing_distance, angle, angle);
  for (int t = 0; t < triangle_count; ++t) {
    render_triangle(load, t);
    after_triangle(frame, t, static_cast<const TriangleWork&>(load.work));
  }
}

}  // namespace trivelox
