// trivelox-bench: the benchmark's kernels and loop under Google Benchmark, for precise figures.
//
// Every benchmark runs the benchmark's own code, whose stores are kept observable by its own
// compiler barriers; nothing here reads a result inside the timed loop.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/plain_port.h"
#include "driver/frame.h"
#include "platform/fpu.h"
#include "tools/trace_format.h"

namespace {

using trivelox::Workload;

// In static storage, as in the benchmark program.
Workload the_workload;

Workload& workload() {
  static const bool prepared = (trivelox::prepare_workload(the_workload), true);
  (void)prepared;
  return the_workload;
}

// One view per frame, angles stepping through the run's 2000 frames.
void BM_set_view(benchmark::State& state) {
  Workload& load = workload();
  int frame = 0;
  for (auto _ : state) {
    const float angle = float(frame);
    load.view.set_view(trivelox::viewing_distance, angle, angle);
    frame = frame + 1 == trivelox::frame_count ? 0 : frame + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_set_view);

// One vertex projection and its camera-point copy, vertices in scene order.
void BM_project_vertex(benchmark::State& state) {
  Workload& load = workload();
  load.view.set_view(trivelox::viewing_distance, 17, 17);
  trivelox::TriangleWork& work = load.work;
  int t = 0;
  for (auto _ : state) {
    load.view.project_vertex(load.scene.x[t][0], load.scene.y[t][0], load.scene.z[t][0],
                             work.screen[0].sx, work.screen[0].sy);
    work.camera[0] = load.view.camera_point;
    trivelox::publish(work.screen[0]);
    trivelox::publish(work.camera[0]);
    t = t + 1 == trivelox::triangle_count ? 0 : t + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_project_vertex);

// One gradient set-up and its three evaluations, on the camera and screen points of one frame.
void BM_setup_and_evaluate_gradients(benchmark::State& state) {
  Workload& load = workload();
  load.view.set_view(trivelox::viewing_distance, 17, 17);
  static trivelox::TriangleWork frame_work[trivelox::triangle_count];
  for (int t = 0; t < trivelox::triangle_count; ++t) {
    trivelox::render_triangle(load, t);
    frame_work[t] = load.work;
  }
  int t = 0;
  for (auto _ : state) {
    trivelox::TriangleWork& w = frame_work[t];
    load.gradients.setup_gradients(w.camera[0], w.camera[1], w.camera[2]);
    for (int k = 0; k < 3; ++k) {
      load.gradients.evaluate_gradients(w.screen[k].sx, w.screen[k].sy, w.sample[k].u,
                                        w.sample[k].v, w.sample[k].w);
    }
    trivelox::publish(w.sample);
    t = t + 1 == trivelox::triangle_count ? 0 : t + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_setup_and_evaluate_gradients);

// The whole pass of one triangle, as the timed loop runs it; items per second are triangles.
void BM_triangle_pass(benchmark::State& state) {
  Workload& load = workload();
  load.view.set_view(trivelox::viewing_distance, 17, 17);
  int t = 0;
  for (auto _ : state) {
    trivelox::render_triangle(load, t);
    t = t + 1 == trivelox::triangle_count ? 0 : t + 1;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("triangles");
}
BENCHMARK(BM_triangle_pass);

// One whole frame of 2000 triangles, frames in run order; items per second are triangles.
void BM_frame(benchmark::State& state) {
  Workload& load = workload();
  int frame = 0;
  for (auto _ : state) {
    trivelox::render_frame(load, frame, trivelox::NoObserver{});
    frame = frame + 1 == trivelox::frame_count ? 0 : frame + 1;
  }
  state.SetItemsProcessed(state.iterations() * trivelox::triangle_count);
  state.SetLabel("triangles");
}
BENCHMARK(BM_frame);

// The yardstick: a plain port of the same arithmetic, built with the same compiler and flags.
void BM_plain_port_frame(benchmark::State& state) {
  int frame = 0;
  for (auto _ : state) {
    trivelox::plain_port::render_frame(frame);
    benchmark::ClobberMemory();
    frame = frame + 1 == trivelox::frame_count ? 0 : frame + 1;
  }
  state.SetItemsProcessed(state.iterations() * trivelox::triangle_count);
  state.SetLabel("triangles");
}
BENCHMARK(BM_plain_port_frame);

// The yardstick must compute what the benchmark computes, or the comparison means nothing.
bool plain_port_agrees() {
  Workload& load = workload();
  trivelox::plain_port::prepare();
  for (int frame : {0, 1, 777, 1999}) {
    trivelox::render_frame(load, frame, trivelox::NoObserver{});
    trivelox::plain_port::render_frame(frame);
    float plain[24];
    trivelox::plain_port::last_record(plain);
    const trivelox::trace::Values ours = trivelox::trace::record_values(load.work);
    for (int i = 0; i < 24; ++i) {
      if (trivelox::trace::canonical_bits(plain[i]) != trivelox::trace::canonical_bits(ours[i])) {
        std::fprintf(stderr, "plain port differs in frame %d, value %d\n", frame, i);
        return false;
      }
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  trivelox::platform::reset_fpu();
  if (!plain_port_agrees()) {
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 2;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
