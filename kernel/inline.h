// Forcing a function inline.
#pragma once

// Forces inlining whatever the compiler's heuristics think of the size: used on the triangle
// pass, where a call per triangle would be overhead measured.
#define TRIVELOX_INLINE [[gnu::always_inline]] inline

// A frame: inlined into its loop, but in WebAssembly a call of its own. A WebAssembly engine
// starts a module in a quick baseline tier and moves a function to optimised code only when it
// is called again: a run that is one long call would stay in the tier it started in.
#if defined(__wasm__)
#define TRIVELOX_FRAME [[gnu::noinline]] inline
#else
#define TRIVELOX_FRAME TRIVELOX_INLINE
#endif
