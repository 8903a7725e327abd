# 64-bit x86 Linux: the processor of the machine CI and the release run on, which the preset
# default builds with the machine's own compiler and libraries and no toolchain. A target file:
# see cmake/target.cmake.
set(TRIVELOX_TARGET_DESCRIPTION "This machine, Release")
set(TRIVELOX_TARGET_PRESET default)
# Any build on an x86-64 machine for itself (AMD64 is Windows' name for the processor).
set(TRIVELOX_TARGET_NATIVE x86_64 AMD64)
# The downloads made of it (packaging/release).
set(TRIVELOX_RELEASE_LINUX x86_64)
set(TRIVELOX_RELEASE_DEBIAN amd64)
set(TRIVELOX_RELEASE_ELF_MACHINE "Advanced Micro Devices X86-64")

# Its arithmetic is the build's choice: SSE2 (the preset default's), or the x87 where
# TRIVELOX_X86_MATH says so.
include(${CMAKE_CURRENT_LIST_DIR}/../x86-code.cmake)
trivelox_x86_code("${TRIVELOX_X86_MATH}")
trivelox_x86_report_architecture("${TRIVELOX_X86_MATH}" "${CMAKE_SIZEOF_VOID_P}")

if(TRIVELOX_TARGET_QUERY)
  return()
endif()
