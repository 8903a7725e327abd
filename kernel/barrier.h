// Compiler barriers that keep the workload honest without costing instructions.
//
// Nothing reads most of what the kernels store, so an optimiser is free to drop or merge that work.
// These barriers tell the compiler that memory is looked at, or that a value is unknown, while
// emitting no code at all: the stores and operations stay, and no result is read back.
#pragma once

// Forces inlining whatever the compiler's heuristics think of the size: used on the triangle
// pass, where a call per triangle would be overhead measured.
#define TRIVELOX_INLINE [[gnu::always_inline]] inline

namespace trivelox {

// The object's bytes are read here: every store to it before this point must reach memory.
template <class T>
inline void publish(const T& object) noexcept {
  asm volatile("" : : "m"(object));
}

// Any memory may have been read or written here: nothing is cached across this point.
inline void clobber_memory() noexcept {
  asm volatile("" : : : "memory");
}

// The compiler forgets what it knew of the value, so computations on it cannot be folded or
// shared with computations on an identical value.
template <class T>
inline void opaque(T& value) noexcept {
  asm volatile("" : "+m"(value));
}

}  // namespace trivelox
