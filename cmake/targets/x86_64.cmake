# 64-bit x86 Linux: the processor of the machine CI and the release run on, which the preset
# default builds with the machine's own compiler and libraries and no toolchain. A target file:
# see cmake/target.cmake.
set(TRIVELOX_TARGET_DESCRIPTION "This machine, Release")
set(TRIVELOX_TARGET_PRESET default)
set(TRIVELOX_TARGET_REPORT_ARCHITECTURE "x86-64, SSE2 arithmetic")
# The downloads made of it (packaging/release).
set(TRIVELOX_RELEASE_LINUX x86_64)
set(TRIVELOX_RELEASE_DEBIAN amd64)
set(TRIVELOX_RELEASE_ELF_MACHINE "Advanced Micro Devices X86-64")

include(${CMAKE_CURRENT_LIST_DIR}/../x86-code.cmake)
trivelox_x86_code(sse2)

if(TRIVELOX_TARGET_QUERY)
  return()
endif()
