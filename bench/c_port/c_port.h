/* A plain C port of the frame loop, written as a newcomer would write it from the workload's
   description, apart from the benchmark's own code: free functions over globals, one translation
   unit, compiled with the same numeric flags at -O2 and at -O3. It is the check on the bench's
   yardstick (BM_plain_port_frame): a yardstick slower than this port would flatter the loop.
   Each build's symbols have a prefix of their own, so that both builds link into one
   program. */
#ifndef TRIVELOX_C_PORT_H
#define TRIVELOX_C_PORT_H

#ifdef __cplusplus
extern "C" {
#endif

void c_port_o2_prepare(void);
void c_port_o2_render_frame(int frame);
/* The 42 values the last triangle's pass stored, in the bench's order. */
void c_port_o2_last_pass(float values[42]);
void c_port_o3_prepare(void);
void c_port_o3_render_frame(int frame);
void c_port_o3_last_pass(float values[42]);

#ifdef __cplusplus
}
#endif

#endif
