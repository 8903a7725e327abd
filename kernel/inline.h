// Forcing a function inline.
#pragma once

// Forces inlining whatever the compiler's heuristics think of the size: used on the triangle
// pass, where a call per triangle would be overhead measured.
#define TRIVELOX_INLINE [[gnu::always_inline]] inline
