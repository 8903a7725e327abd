# 32-bit x86 Linux with SSE2 arithmetic, with the i386 libraries of a multiarch install; the
# programs run natively on an x86-64 kernel. A target file: see cmake/target.cmake.
set(TRIVELOX_TARGET_DESCRIPTION "32-bit x86, SSE2 arithmetic (cross-built, runs natively)")
# A build on a 32-bit x86 machine for itself with this arithmetic.
set(TRIVELOX_TARGET_NATIVE i386 i486 i586 i686)
set(TRIVELOX_TARGET_NATIVE_SETTINGS TRIVELOX_X86_MATH=sse2)
set(TRIVELOX_TARGET_PACKAGES
    g++-i686-linux-gnu libgtest-dev:i386 libbenchmark-dev:i386 libssl-dev:i386)
set(TRIVELOX_TARGET_REPORT_ARCHITECTURE "i386, SSE2 arithmetic")

include(${CMAKE_CURRENT_LIST_DIR}/../x86-code.cmake)
trivelox_x86_code(sse2)

if(TRIVELOX_TARGET_QUERY)
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/../linux-cross.cmake)
trivelox_linux_cross(i686 i686-linux-gnu i386-linux-gnu)
set(TRIVELOX_X86_MATH sse2 CACHE STRING "x86 arithmetic" FORCE)
