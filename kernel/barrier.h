// Compiler barriers that keep the workload honest without costing instructions.
//
// Nothing reads most of what the kernels store, so an optimiser is free to drop or merge that work.
// These barriers tell the compiler that memory is looked at, or that a value is unknown, while
// emitting no code at all: the stores and operations stay, and no result is read back.
#pragma once

#include "kernel/numeric_rules.h"

namespace trivelox {

// The object's bytes are read here: every store to it before this point must reach memory.
template <class T>
inline void publish(const T& object) noexcept {
  asm volatile("" : : "m"(object));
}

// The objects' bytes are read here, as by publish, and the index comes back for the caller to
// use from then on (for the next loads, the loop's count). The triangle pass uses these; publish
// is for what runs once per frame or outside the timed loop.
//
// A statement that must run whatever its results, as publish's, LLVM takes for a write to all
// memory: it reloads everything it kept in registers after it, the view's weights, the
// coefficients and the points. For LLVM the statement only reads memory and hands the index
// back as a value it does not know; it stays because its result is used, and LLVM keeps its
// registers across it. GCC keeps its registers across publish's statement, and an index it no
// longer knows costs it the address arithmetic of every later load (a pass a few per cent
// slower): for GCC the index passes by.
template <class T>
[[nodiscard]] inline int publish_through(const T& object, int index) noexcept {
#if defined(__clang__)
  asm("" : "+r"(index) : "m"(object));
#else
  asm volatile("" : : "m"(object));
#endif
  return index;
}

template <class T, class U>
[[nodiscard]] inline int publish_through(const T& first, const U& second, int index) noexcept {
#if defined(__clang__)
  asm("" : "+r"(index) : "m"(first), "m"(second));
#else
  asm volatile("" : : "m"(first), "m"(second));
#endif
  return index;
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

// The compiler forgets how a binary64 value was made, while the value stays in its floating-point
// register (no instruction is emitted). GCC rewrites float(double(a) - double(b)), a and b
// binary32, as one binary32 subtraction: the same bits, since binary64 carries more than twice
// the precision, but not the binary64 operation the workload counts. With one operand's widening
// hidden, the operation stays binary64. Where the x87 computes, GCC does not narrow. Per
// processor this names only the register constraint (everything else a processor brings is in
// platform/processor.h); a processor not named here keeps the value in memory instead: the same
// arithmetic, with a store and a load more.
inline void keep_binary64(double& value) noexcept {
#if TRIVELOX_X87_MATH
  (void)value;
#elif defined(__i386__) || defined(__x86_64__)
  asm("" : "+x"(value));
#elif defined(__aarch64__) || defined(__arm__)
  asm("" : "+w"(value));
#elif defined(__VSX__)
  asm("" : "+wa"(value));
#elif defined(__powerpc__)
  asm("" : "+d"(value));
#elif defined(__s390__) || defined(__riscv)
  asm("" : "+f"(value));
#elif defined(__wasm__)
  asm("" : "+r"(value));  // a local of type f64
#else
  asm("" : "+m"(value));
#endif
}

}  // namespace trivelox
