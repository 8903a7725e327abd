#include "bench/plain_port.h"

#include <cmath>
#include <cstdint>

#include "kernel/barrier.h"
#include "kernel/numeric_rules.h"

namespace trivelox::plain_port {

// Globals, as a first straightforward port keeps its state.
float tri_x[2000][3], tri_y[2000][3], tri_z[2000][3];
float m_x_cx, m_x_cy, m_x_cz, m_y_cx, m_y_cy, m_y_cz, m_z_cy, m_z_cz, m_dist, m_scale;
float cam_pt[3];
float g_wx, g_wy, g_wc, g_ux, g_uy, g_uc, g_vx, g_vy, g_vc;
float scr[3][2], cam[3][3], res[3][3];
std::uint32_t rand_state = 1;

static int rand15() {
  rand_state = rand_state * 1103515245u + 12345u;
  return int((rand_state >> 16) & 0x7FFF);
}

void prepare() {
  m_scale = 4.0f;
  rand_state = 1997;
  for (int t = 0; t < 2000; ++t) {
    for (int k = 0; k < 3; ++k) {
      tri_x[t][k] = to_single(rand15() / 100.0);
      tri_y[t][k] = to_single(rand15() / 100.0);
      tri_z[t][k] = to_single(rand15() / 100.0);
    }
  }
}

static void view(float distance, float az, float pol) {
  double deg = std::atan(1.0) / 45.0;
  double a = az * deg;
  float p = to_single(pol * deg);
  float ca = to_single(std::cos(a)), sa = to_single(std::sin(a));
  float cp = to_single(std::cos(double(p))), sp = to_single(std::sin(double(p)));
  m_x_cx = -sa;
  m_x_cy = to_single(-(double(cp) * ca));
  m_x_cz = to_single(-(double(sp) * ca));
  m_y_cx = ca;
  m_y_cy = to_single(-(double(cp) * sa));
  m_y_cz = to_single(-(double(sp) * sa));
  m_z_cy = sp;
  m_z_cz = -cp;
  m_dist = distance;
}

static void project(float x, float y, float z, float* sx, float* sy) {
  float cx = to_single(double(m_x_cx) * x + double(m_y_cx) * y);
  float cy = to_single(double(m_x_cy) * x + double(m_y_cy) * y + double(m_z_cy) * z);
  float cz = to_single(double(m_x_cz) * x + double(m_y_cz) * y + double(m_z_cz) * z + m_dist);
  cam_pt[0] = cx;
  cam_pt[1] = cy;
  cam_pt[2] = cz;
  *sx = to_single((double(m_scale) * cx / cz + 4.5) * 32.0);
  *sy = to_single(199.0 - (double(m_scale) * cy / cz + 3.5) * 28.0);
}

static void setup(float x0, float y0, float z0, float x1, float y1, float z1, float x2, float y2,
                  float z2) {
  // The edges are binary64 subtractions here too: GCC would narrow float(double(a) - double(b))
  // to one binary32 subtraction, and the yardstick would do less than the benchmark.
  double p0x = x0, p0y = y0, p0z = z0;
  keep_binary64(p0x);
  keep_binary64(p0y);
  keep_binary64(p0z);
  double ax = to_single(double(x1) - p0x), ay = to_single(double(y1) - p0y),
         az = to_single(double(z1) - p0z);
  double bx = to_single(double(x2) - p0x), by = to_single(double(y2) - p0y),
         bz = to_single(double(z2) - p0z);
  g_wx = to_single((by * az - ay * bz) * 0.0009765625);
  g_wy = to_single((bz * ax - az * bx) / 896.0);
  g_wc = to_single(ay * bx - by * ax);
  g_ux = to_single((double(y0) * bz - double(z0) * by) * 0.0009765625);
  g_uy = to_single((double(z0) * bx - double(x0) * bz) / 896.0);
  g_uc = to_single(double(x0) * by - double(y0) * bx);
  g_vx = to_single((double(z0) * ay - double(y0) * az) * 0.0009765625);
  g_vy = to_single((double(x0) * az - double(z0) * ax) / 896.0);
  g_vc = to_single(double(y0) * ax - double(x0) * ay);
}

static void evaluate(float sx, float sy, float* u, float* v, float* w) {
  float d = to_single(double(g_wx) * sx + double(g_wy) * sy + g_wc);
  *u = to_single((double(g_ux) * sx + double(g_uy) * sy + g_uc) / d);
  *v = to_single((double(g_vx) * sx + double(g_vy) * sy + g_vc) / d);
  *w = d;
}

// The timed frame keeps nothing; the self-check's frames keep a copy of every stored value.
struct KeepNothing {
  void vertex(int, int) const {}
  void triangle(int) const {}
};

struct KeepPassValues {
  PassValues* passes;
  void vertex(int t, int k) const {
    float* v = passes[t].data() + 8 * k;
    v[0] = cam_pt[0];
    v[1] = cam_pt[1];
    v[2] = cam_pt[2];
    v[3] = scr[k][0];
    v[4] = scr[k][1];
    v[5] = cam[k][0];
    v[6] = cam[k][1];
    v[7] = cam[k][2];
  }
  void triangle(int t) const {
    float* v = passes[t].data() + 24;
    for (float g : {g_wx, g_wy, g_wc, g_ux, g_uy, g_uc, g_vx, g_vy, g_vc}) {
      *v++ = g;
    }
    for (auto& r : res) {
      for (float value : r) {
        *v++ = value;
      }
    }
  }
};

// A test's build of the bench (never the bench itself) has a plain port that differs from frame
// TRIVELOX_TEST_PLAIN_PORT_DIFFERS on: it skips each such frame's first triangle, which leaves the
// frame's last triangle as it was.
#if defined(TRIVELOX_TEST_PLAIN_PORT_DIFFERS)
static int first_triangle(int frame) {
  return frame >= TRIVELOX_TEST_PLAIN_PORT_DIFFERS ? 1 : 0;
}
#else
static constexpr int first_triangle(int) {
  return 0;
}
#endif

// With two instances of the loop each function has two callers; flattened, each instance is the
// one straight loop that a port with one caller per function gets from the compiler anyway.
template <class Keeper>
[[gnu::flatten]] static void frame_loop(int frame, Keeper keep) {
  view(200.0f, float(frame), float(frame));
  for (int t = first_triangle(frame); t < 2000; ++t) {
    for (int k = 0; k < 3; ++k) {
      project(tri_x[t][k], tri_y[t][k], tri_z[t][k], &scr[k][0], &scr[k][1]);
      cam[k][0] = cam_pt[0];
      cam[k][1] = cam_pt[1];
      cam[k][2] = cam_pt[2];
      // The next projection overwrites the camera point: it is read here, so that every
      // vertex's stores land. The statement reads that memory alone and hands back the index,
      // which the loop counts on from; one that must run whatever its results LLVM takes for a
      // write to all memory, and would reload the view after every vertex.
      t = publish_through(cam_pt, t);
      keep.vertex(t, k);
    }
    setup(cam[0][0], cam[0][1], cam[0][2], cam[1][0], cam[1][1], cam[1][2], cam[2][0], cam[2][1],
          cam[2][2]);
    for (int k = 0; k < 3; ++k) {
      evaluate(scr[k][0], scr[k][1], &res[k][0], &res[k][1], &res[k][2]);
    }
    keep.triangle(t);
    // The usual benchmark idiom for keeping the work: all memory may be read here.
    asm volatile("" : : : "memory");
  }
}

void render_frame(int frame) {
  frame_loop(frame, KeepNothing{});
}

void render_frame_keeping_passes(int frame, PassValues* passes) {
  frame_loop(frame, KeepPassValues{passes});
}

}  // namespace trivelox::plain_port
