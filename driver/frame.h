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

// One thread's workload on cache lines of its own, so that no other thread's stores share a line
// with it: 128 bytes, as processors that fetch 64-byte lines in pairs need.
struct alignas(128) ThreadWorkload {
  Workload load;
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

// What one projection leaves for the later steps of its triangle: the points it stored.
struct ProjectedVertex {
  ScreenPoint screen;
  CameraPoint camera;
};

// Projects vertex k of triangle t and copies its camera point into the record, field by field:
// a copy of the whole point would read it back, in wider pieces than the stores still on their
// way to memory. The view's camera point is then kept observable, after the copy and before the
// next projection overwrites it; the points come back as the values just stored, so that
// nothing needs reading back after that barrier.
TRIVELOX_INLINE ProjectedVertex project_and_copy(ViewTransform& view, const TriangleTable& scene,
                                                 int& t, int k, TriangleWork& work) noexcept {
  ScreenPoint& screen = work.screen[k];
  view.project_vertex(scene.x[t][k], scene.y[t][k], scene.z[t][k], screen.sx, screen.sy);
  const CameraPoint& camera = view.camera_point;
  work.camera[k].cx = camera.cx;
  work.camera[k].cy = camera.cy;
  work.camera[k].cz = camera.cz;
  const ProjectedVertex vertex{{screen.sx, screen.sy}, {camera.cx, camera.cy, camera.cz}};
  t = publish_through(view.camera_point, t);
  return vertex;
}

// The pass of one triangle under the current view: project its three vertices, copying each
// camera point as it comes, set up its gradients and evaluate them at the three screen points.
// Returns t, through the pass's last barrier: the caller counts on from the value returned.
// The pass's values go to `work`: the workload's own record, or a place of the caller's.
[[nodiscard]] TRIVELOX_INLINE int render_triangle(Workload& load, int t,
                                                  TriangleWork& work) noexcept {
  ViewTransform& view = load.view;
  PerspectiveGradients& gradients = load.gradients;
  const TriangleTable& scene = load.scene;

  const ProjectedVertex v0 = project_and_copy(view, scene, t, 0, work);
  const ProjectedVertex v1 = project_and_copy(view, scene, t, 1, work);
  const ProjectedVertex v2 = project_and_copy(view, scene, t, 2, work);

  // The record's camera points, passed by value.
  gradients.setup_gradients({v0.camera.cx, v0.camera.cy, v0.camera.cz},
                            {v1.camera.cx, v1.camera.cy, v1.camera.cz},
                            {v2.camera.cx, v2.camera.cy, v2.camera.cz});

  gradients.evaluate_gradients(v0.screen.sx, v0.screen.sy, work.sample[0].u, work.sample[0].v,
                               work.sample[0].w);
  gradients.evaluate_gradients(v1.screen.sx, v1.screen.sy, work.sample[1].u, work.sample[1].v,
                               work.sample[1].w);
  gradients.evaluate_gradients(v2.screen.sx, v2.screen.sy, work.sample[2].u, work.sample[2].v,
                               work.sample[2].w);

  // The coefficients and the record are observable storage: this triangle's stores all land
  // before the next begins.
  return publish_through(gradients, work, t);
}

[[nodiscard]] TRIVELOX_INLINE int render_triangle(Workload& load, int t) noexcept {
  return render_triangle(load, t, load.work);
}

// Where a triangle's pass leaves its values: by default the workload's one record, which every
// triangle overwrites.
struct OwnRecord {
  TriangleWork& operator()(Workload& load, int) const noexcept { return load.work; }
};

// Renders frame `frame` (view angles in degrees, equal to the frame index) and calls
// after_triangle(frame, triangle, work) once each triangle's pass is complete; each pass leaves
// its values in place(load, triangle).
template <class Observer, class Place = OwnRecord>
TRIVELOX_FRAME void render_frame(Workload& load, int frame, Observer&& after_triangle,
                                 Place&& place = Place{}) noexcept {
  // Nothing computed for an earlier frame may be reused in this one.
  clobber_memory();
  const float angle = float(frame);
  load.view.set_view(viewing_distance, angle, angle);
  for (int t = 0; t < triangle_count; ++t) {
    TriangleWork& work = place(load, t);
    t = render_triangle(load, t, work);
    after_triangle(frame, t, static_cast<const TriangleWork&>(work));
  }
}

}  // namespace trivelox
