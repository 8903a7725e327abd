// A plain, straightforward port of the same workload: the arithmetic written as a first port
// would have it, in free functions over globals. It keeps its work alive the usual ways: the
// camera point, which each projection overwrites before the pass ends, is read by an empty asm
// statement after each copy, and a full memory clobber after each triangle keeps the rest
// (without one, the compiler drops all but the last triangle). So it stores what the benchmark
// stores, 42 binary32 values per triangle pass, and reads none of them back.
// It is the yardstick for the benchmark's own loop, which should run at its pace: the loop adds
// no overhead of its own. It does the same operations: its narrowings go through to_single, as
// the kernels' do (on the x87 a plain conversion does not always round), and its edge
// subtractions stay binary64, as the kernels' do.
#pragma once

#include <array>
#include <cstddef>

namespace trivelox::plain_port {

// Every value one triangle pass stores: per vertex the view's camera point (cx, cy, cz), the
// screen point (sx, sy) and the record's copy of the camera point; then the nine gradient
// coefficients (wx, wy, wc, ux, uy, uc, vx, vy, vc); then per vertex the sample (u, v, w).
inline constexpr std::size_t values_per_pass = 42;
using PassValues = std::array<float, values_per_pass>;

void prepare();
void render_frame(int frame);
// The same frame, with the values of every triangle's pass written to passes[triangle] (2000 of
// them) as the pass stores them.
void render_frame_keeping_passes(int frame, PassValues* passes);

}  // namespace trivelox::plain_port
