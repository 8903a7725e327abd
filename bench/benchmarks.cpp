// Every benchmark runs the benchmark's own code, whose stores are kept observable by its own
// compiler barriers; nothing here reads a result inside the timed loop.
#include "bench/benchmarks.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "bench/plain_port.h"
#include "driver/frame.h"
#include "driver/frame_loop.h"
#include "driver/trace_record.h"
#include "platform/fpu.h"
#include "platform/machine.h"

namespace trivelox::bench {
namespace {

// In static storage, as in the benchmark program.
Workload the_workload;

Workload& workload() {
  static const bool prepared = (prepare_workload(the_workload), true);
  (void)prepared;
  return the_workload;
}

int next_frame(int frame) {
  return frame + 1 == frame_count ? 0 : frame + 1;
}

int next_triangle(int t) {
  return t + 1 == triangle_count ? 0 : t + 1;
}

// One view per frame, angles stepping through the run's 2000 frames.
void BM_set_view(benchmark::State& state) {
  Workload& load = workload();
  int frame = 0;
  for (auto _ : state) {
    const float angle = float(frame);
    load.view.set_view(viewing_distance, angle, angle);
    frame = next_frame(frame);
  }
  state.SetItemsProcessed(state.iterations());
}

// One vertex projection and its camera-point copy, vertices in scene order.
void BM_project_vertex(benchmark::State& state) {
  Workload& load = workload();
  load.view.set_view(viewing_distance, 17, 17);
  TriangleWork& work = load.work;
  int t = 0;
  for (auto _ : state) {
    load.view.project_vertex(load.scene.x[t][0], load.scene.y[t][0], load.scene.z[t][0],
                             work.screen[0].sx, work.screen[0].sy);
    work.camera[0] = load.view.camera_point;
    publish(work.screen[0]);
    publish(work.camera[0]);
    t = next_triangle(t);
  }
  state.SetItemsProcessed(state.iterations());
}

// One gradient set-up and its three evaluations, on the camera and screen points of one frame.
void BM_setup_and_evaluate_gradients(benchmark::State& state) {
  Workload& load = workload();
  load.view.set_view(viewing_distance, 17, 17);
  static TriangleWork frame_work[triangle_count];
  for (int t = 0; t < triangle_count; ++t) {
    t = render_triangle(load, t);
    frame_work[t] = load.work;
  }
  int t = 0;
  for (auto _ : state) {
    TriangleWork& w = frame_work[t];
    load.gradients.setup_gradients(w.camera[0], w.camera[1], w.camera[2]);
    for (int k = 0; k < 3; ++k) {
      load.gradients.evaluate_gradients(w.screen[k].sx, w.screen[k].sy, w.sample[k].u,
                                        w.sample[k].v, w.sample[k].w);
    }
    publish(w.sample);
    t = next_triangle(t);
  }
  state.SetItemsProcessed(state.iterations());
}

// The whole pass of one triangle, as the timed loop runs it; items per second are triangles.
void BM_triangle_pass(benchmark::State& state) {
  Workload& load = workload();
  load.view.set_view(viewing_distance, 17, 17);
  int t = 0;
  for (auto _ : state) {
    t = next_triangle(render_triangle(load, t));
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("triangles");
}

// Frames in run order, one an iteration through the run's frame loop, then the count of
// triangles they rendered. Inlined, so that BM_frame's loop addresses its static workload
// directly, as the program's does.
TRIVELOX_INLINE void time_frames(benchmark::State& state, Workload& load) {
  int frame = 0;
  for (auto _ : state) {
    run_frames(load, frame, frame + 1);
    frame = next_frame(frame);
  }
  state.SetItemsProcessed(state.iterations() * triangle_count);
  state.SetLabel("triangles");
}

// One whole frame of 2000 triangles, frames in run order; items per second are triangles.
void BM_frame(benchmark::State& state) {
  time_frames(state, workload());
}

// Whole frames on every thread of the run at once. Each thread builds its own workload in its
// own storage before its timed loop; nothing is shared between them.
void BM_frame_threads(benchmark::State& state) {
  // Threads inherit the floating-point setting on POSIX hosts; this holds on every host.
  platform::reset_fpu();
  const std::unique_ptr<ThreadWorkload> own(new (std::nothrow) ThreadWorkload);
  if (!own) {
    // The row ends with the library's error line; the loop is still entered, empty, so that the
    // other threads meet this one at its start and end.
    state.SkipWithError("not enough memory for this thread's workload");
    for (auto _ : state) {
    }
    return;
  }
  prepare_workload(own->load);
  time_frames(state, own->load);
}

// The yardstick: a plain port of the same arithmetic, built with the same compiler and flags.
void BM_plain_port_frame(benchmark::State& state) {
  int frame = 0;
  for (auto _ : state) {
    plain_port::render_frame(frame);
    benchmark::ClobberMemory();
    frame = next_frame(frame);
  }
  state.SetItemsProcessed(state.iterations() * triangle_count);
  state.SetLabel("triangles");
}

constexpr Case all[] = {
    {"BM_set_view", BM_set_view, "one frame's view set-up (once per frame)", false},
    {"BM_project_vertex", BM_project_vertex,
     "one vertex projection and its camera-point copy (three per triangle)", false},
    {"BM_setup_and_evaluate_gradients", BM_setup_and_evaluate_gradients,
     "one gradient set-up and its three evaluations (one per triangle)", false},
    {"BM_triangle_pass", BM_triangle_pass, "one whole triangle pass", false},
    {"BM_frame", BM_frame, "one whole frame of 2000 triangles, as the timed loop runs it", false},
    {"BM_frame_threads", BM_frame_threads,
     "whole frames on N threads at once, each with its own workload: the machine's figure", true},
    {"BM_plain_port_frame", BM_plain_port_frame,
     "the same frame as a plain port would write it: the yardstick for BM_frame", false},
};

}  // namespace

std::span<const Case> benchmarks() {
  return all;
}

std::vector<int> thread_counts() {
  // The CPUs this process may use (under taskset, in a container), not the machine's count; a
  // test build takes the count TRIVELOX_TEST_USABLE_CPUS gives, whatever the machine has.
#if defined(TRIVELOX_TEST_USABLE_CPUS)
  const int usable = TRIVELOX_TEST_USABLE_CPUS;
#else
  const int usable = platform::usable_cpus();
#endif
  const int cores = std::max(1, usable > 0 ? usable : int(std::thread::hardware_concurrency()));
  std::vector<int> counts;
  for (int n = 1; n < cores; n *= 2) {
    counts.push_back(n);
  }
  counts.push_back(cores);
  return counts;
}

int startable_threads(int wanted, std::string& refused) {
  std::mutex gate;
  std::condition_variable opened;
  bool open = false;
  std::vector<std::thread> threads;
  try {
    while (int(threads.size()) < wanted) {
      // Each with the workload a row's thread makes (and so the memory its allocator takes).
      threads.emplace_back([&] {
        // Without the memory, the row's thread ends its row itself (BM_frame_threads).
        const std::unique_ptr<ThreadWorkload> own(new (std::nothrow) ThreadWorkload);
        std::unique_lock lock(gate);
        opened.wait(lock, [&] { return open; });
      });
    }
  } catch (const std::system_error& e) {
    refused = e.what();
  }
  {
    std::lock_guard lock(gate);
    open = true;
  }
  opened.notify_all();
  for (std::thread& thread : threads) {
    thread.join();
  }
  return int(threads.size());
}

int register_benchmarks() {
  int left_out = 0;
  for (const Case& b : all) {
    benchmark::internal::Benchmark* registered = benchmark::RegisterBenchmark(b.name, b.function);
    if (b.threaded) {
      registered->UseRealTime();
      const std::vector<int> counts = thread_counts();
      std::string refused;
      const int startable = startable_threads(counts.back() - 1, refused);
      for (int n : counts) {
        if (n - 1 <= startable) {
          registered->Threads(n);
        } else {
          ++left_out;
          std::fprintf(stderr,
                       "%s: %s/real_time/threads:%d left out: the system starts %d threads at "
                       "once here, not %d (%s)\n",
                       bench_program, b.name, n, startable + 1, n, refused.c_str());
        }
      }
    }
  }
  return left_out;
}

// The same values, in the same order, as the benchmark's frame stores them. A camera point's
// copy in the record is all that is left of it after the pass: it stands for the view's too.
plain_port::PassValues pass_values(const Workload& load) {
  const TriangleWork& work = load.work;
  const PerspectiveGradients& g = load.gradients;
  plain_port::PassValues values{};
  float* v = values.data();
  for (int k = 0; k < vertices_per_triangle; ++k) {
    const CameraPoint& c = work.camera[k];
    for (float value : {c.cx, c.cy, c.cz, work.screen[k].sx, work.screen[k].sy, c.cx, c.cy, c.cz}) {
      *v++ = value;
    }
  }
  for (float value : {g.wx, g.wy, g.wc, g.ux, g.uy, g.uc, g.vx, g.vy, g.vc}) {
    *v++ = value;
  }
  for (const GradientSample& s : work.sample) {
    for (float value : {s.u, s.v, s.w}) {
      *v++ = value;
    }
  }
  return values;
}

bool plain_port_agrees() {
  Workload& load = workload();
  plain_port::prepare();
  std::vector<plain_port::PassValues> ours(triangle_count);
  std::vector<plain_port::PassValues> plain(triangle_count);
  for (int frame : {0, 1, 777, 1999}) {
    run_frames(load, frame, frame + 1,
               [&](int, int t, const TriangleWork&) { ours[t] = pass_values(load); });
    plain_port::render_frame_keeping_passes(frame, plain.data());
    for (int t = 0; t < triangle_count; ++t) {
      for (std::size_t i = 0; i < plain_port::values_per_pass; ++i) {
        if (trace::canonical_bits(plain[t][i]) != trace::canonical_bits(ours[t][i])) {
          std::fprintf(stderr,
                       "trivelox-bench: the plain port differs from the benchmark in frame %d, "
                       "triangle %d, stored value %zu: the two cannot be compared\n",
                       frame, t, i);
          return false;
        }
      }
    }
  }
  return true;
}

}  // namespace trivelox::bench
