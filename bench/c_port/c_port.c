/* The plain C port (see c_port.h). Its stores are kept the way such ports keep them: an empty
   asm statement that reads the camera point after each copy (the next projection overwrites it)
   and a full memory clobber after each triangle. The edge subtractions are binary64, as the
   workload counts them: an empty asm statement hides the first vertex's widening, without which
   GCC turns each into one binary32 subtraction. */
#include <math.h>
#include <stdint.h>

#include "bench/c_port/c_port.h"

/* The build names the prefix: c_port_o2_ or c_port_o3_. */
#define C_PORT_PASTE(prefix, name) prefix##name
#define C_PORT_NAME(prefix, name) C_PORT_PASTE(prefix, name)
#define C_PORT(name) C_PORT_NAME(C_PORT_PREFIX, name)

#if defined(__i386__) || defined(__x86_64__)
#define HIDE(d) __asm__("" : "+x"(d))
#elif defined(__aarch64__) || defined(__arm__)
#define HIDE(d) __asm__("" : "+w"(d))
#else
#define HIDE(d) __asm__("" : "+m"(d))
#endif

static float tx[2000][3], ty[2000][3], tz[2000][3];
static float xcx, xcy, xcz, ycx, ycy, ycz, zcy, zcz, dist, scale;
static float cam_pt[3];
static float wx, wy, wc, ux, uy, uc, vx, vy, vc;
static float scr[3][2], cam[3][3], res[3][3];

void C_PORT(prepare)(void) {
  uint32_t seed = 1997;
  int t, k;
  scale = 4.0f;
  for (t = 0; t < 2000; t++) {
    for (k = 0; k < 3; k++) {
      seed = seed * 1103515245u + 12345u;
      tx[t][k] = (float)(((seed >> 16) & 0x7FFF) / 100.0);
      seed = seed * 1103515245u + 12345u;
      ty[t][k] = (float)(((seed >> 16) & 0x7FFF) / 100.0);
      seed = seed * 1103515245u + 12345u;
      tz[t][k] = (float)(((seed >> 16) & 0x7FFF) / 100.0);
    }
  }
}

static void set_view(float d, float az, float pol) {
  double deg = atan(1.0) / 45.0;
  double a = az * deg;
  float p = (float)(pol * deg);
  float ca = (float)cos(a), cp = (float)cos(p);
  float sa = (float)sin(a), sp = (float)sin(p);
  xcx = -sa;
  xcy = (float)(-((double)cp * ca));
  xcz = (float)(-((double)sp * ca));
  ycx = ca;
  ycy = (float)(-((double)cp * sa));
  ycz = (float)(-((double)sp * sa));
  zcy = sp;
  zcz = -cp;
  dist = d;
}

static void project(float x, float y, float z, float* sx, float* sy) {
  float cx = (float)((double)xcx * x + (double)ycx * y);
  float cy = (float)((double)xcy * x + (double)ycy * y + (double)zcy * z);
  float cz = (float)((double)xcz * x + (double)ycz * y + (double)zcz * z + dist);
  cam_pt[0] = cx;
  cam_pt[1] = cy;
  cam_pt[2] = cz;
  *sx = (float)(((double)scale * cx / cz + 4.5) * 32.0);
  *sy = (float)(199.0 - ((double)scale * cy / cz + 3.5) * 28.0);
}

static void setup(void) {
  double x0 = cam[0][0], y0 = cam[0][1], z0 = cam[0][2];
  double ax, ay, az, bx, by, bz;
  HIDE(x0);
  HIDE(y0);
  HIDE(z0);
  ax = (float)(cam[1][0] - x0);
  ay = (float)(cam[1][1] - y0);
  az = (float)(cam[1][2] - z0);
  bx = (float)(cam[2][0] - x0);
  by = (float)(cam[2][1] - y0);
  bz = (float)(cam[2][2] - z0);
  wx = (float)((by * az - ay * bz) * 0.0009765625);
  wy = (float)((bz * ax - az * bx) / 896.0);
  wc = (float)(ay * bx - by * ax);
  ux = (float)((y0 * bz - z0 * by) * 0.0009765625);
  uy = (float)((z0 * bx - x0 * bz) / 896.0);
  uc = (float)(x0 * by - y0 * bx);
  vx = (float)((z0 * ay - y0 * az) * 0.0009765625);
  vy = (float)((x0 * az - z0 * ax) / 896.0);
  vc = (float)(y0 * ax - x0 * ay);
}

static void evaluate(float sx, float sy, float* u, float* v, float* w) {
  float d = (float)((double)wx * sx + (double)wy * sy + wc);
  *u = (float)(((double)ux * sx + (double)uy * sy + uc) / d);
  *v = (float)(((double)vx * sx + (double)vy * sy + vc) / d);
  *w = d;
}

void C_PORT(render_frame)(int frame) {
  int t, k;
  set_view(200.0f, (float)frame, (float)frame);
  for (t = 0; t < 2000; t++) {
    for (k = 0; k < 3; k++) {
      project(tx[t][k], ty[t][k], tz[t][k], &scr[k][0], &scr[k][1]);
      cam[k][0] = cam_pt[0];
      cam[k][1] = cam_pt[1];
      cam[k][2] = cam_pt[2];
      __asm__ __volatile__("" : : "m"(cam_pt));
    }
    setup();
    for (k = 0; k < 3; k++) {
      evaluate(scr[k][0], scr[k][1], &res[k][0], &res[k][1], &res[k][2]);
    }
    __asm__ __volatile__("" : : : "memory");
  }
#if defined(TRIVELOX_TEST_C_PORT_DIFFERS)
  /* For the port check's test: from that frame on, the last value of the frame's last pass is
     one step off, which only a check of every value of more than the first frame finds. */
  if (frame >= TRIVELOX_TEST_C_PORT_DIFFERS) {
    res[2][2] = nextafterf(res[2][2], INFINITY);
  }
#endif
}

void C_PORT(last_pass)(float values[42]) {
  int k, i = 0;
  for (k = 0; k < 3; k++) {
    values[i++] = k == 2 ? cam_pt[0] : cam[k][0];
    values[i++] = k == 2 ? cam_pt[1] : cam[k][1];
    values[i++] = k == 2 ? cam_pt[2] : cam[k][2];
    values[i++] = scr[k][0];
    values[i++] = scr[k][1];
    values[i++] = cam[k][0];
    values[i++] = cam[k][1];
    values[i++] = cam[k][2];
  }
  values[i++] = wx;
  values[i++] = wy;
  values[i++] = wc;
  values[i++] = ux;
  values[i++] = uy;
  values[i++] = uc;
  values[i++] = vx;
  values[i++] = vy;
  values[i++] = vc;
  for (k = 0; k < 3; k++) {
    values[i++] = res[k][0];
    values[i++] = res[k][1];
    values[i++] = res[k][2];
  }
}
