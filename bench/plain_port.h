// A plain, straightforward port of the same workload: the arithmetic written as a first port
// would have it, in free functions over globals, kept alive the usual way, by a full memory
// clobber after each triangle (without one, the compiler drops all but the last triangle). It is
// the yardstick for the benchmark's own loop, which should run at its pace: the loop adds no
// overhead of its own. It does the same operations: its narrowings go through to_single, as the
// kernels' do (on the x87 a plain conversion does not always round), and its edge subtractions
// stay binary64, as the kernels' do.
#pragma once

namespace trivelox::plain_port {

void prepare();
void render_frame(int frame);
// The 24 values of the last triangle's work record, in trace order.
void last_record(float out[24]);

}  // namespace trivelox::plain_port
