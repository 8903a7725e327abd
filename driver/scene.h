// The scene: a fixed pseudo-random table of triangles, built once before the timed frames.
#pragma once

#include <cstdint>

#include "kernel/numeric_rules.h"

namespace trivelox {

inline constexpr int triangle_count = 2000;
inline constexpr int vertices_per_triangle = 3;
inline constexpr std::uint32_t scene_seed = 1997;

// Linear congruential generator; its values run from 0 to 32767.
struct SceneRandom {
  std::uint32_t state = 1;

  void seed(std::uint32_t s) noexcept { state = s; }

  int next() noexcept {
    state = state * 1103515245u + 12345u;  // modulo 2^32
    return int((state >> 16) & 0x7FFFu);
  }
};

// Three coordinate arrays, indexed by triangle, then vertex. Coordinates lie in [0, 327.67].
struct TriangleTable {
  float x[triangle_count][vertices_per_triangle] = {};
  float y[triangle_count][vertices_per_triangle] = {};
  float z[triangle_count][vertices_per_triangle] = {};
};

// Three generator calls per vertex, x first; each value divided by 100 and rounded to binary32.
inline void generate_scene(TriangleTable& table, SceneRandom& random) noexcept {
  constexpr double coordinate_divisor = 100.0;
  for (int t = 0; t < triangle_count; ++t) {
    for (int k = 0; k < vertices_per_triangle; ++k) {
      table.x[t][k] = to_single(random.next() / coordinate_divisor);
      table.y[t][k] = to_single(random.next() / coordinate_divisor);
      table.z[t][k] = to_single(random.next() / coordinate_divisor);
    }
  }
}

}  // namespace trivelox
