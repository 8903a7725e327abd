# 32-bit x86 Linux with x87 arithmetic (control word 0x127F), with the i386 libraries of a
# multiarch install; the programs run natively on an x86-64 kernel. A target file: see
# cmake/target.cmake.
set(TRIVELOX_TARGET_DESCRIPTION "32-bit x86, x87 arithmetic at control word 0x127F (cross-built, runs natively)")
# A build on a 32-bit x86 machine for itself with this arithmetic.
set(TRIVELOX_TARGET_NATIVE i386 i486 i586 i686)
set(TRIVELOX_TARGET_NATIVE_SETTINGS TRIVELOX_X86_MATH=x87)
set(TRIVELOX_TARGET_PACKAGES
    g++-i686-linux-gnu libgtest-dev:i386 libbenchmark-dev:i386 libssl-dev:i386)
set(TRIVELOX_TARGET_REPORT_ARCHITECTURE "i386, x87 arithmetic")
# The downloads made of it (packaging/release).
set(TRIVELOX_RELEASE_LINUX i686)
set(TRIVELOX_RELEASE_DEBIAN i386)
set(TRIVELOX_RELEASE_ELF_MACHINE "Intel 80386")

include(${CMAKE_CURRENT_LIST_DIR}/../x86-code.cmake)
trivelox_x86_code(x87)

if(TRIVELOX_TARGET_QUERY)
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/../linux-cross.cmake)
trivelox_linux_cross(i686 i686-linux-gnu i386-linux-gnu)
set(TRIVELOX_X86_MATH x87 CACHE STRING "x86 arithmetic" FORCE)
