# 64-bit ARM Linux, with the arm64 libraries of a multiarch install, run under qemu-user. A target
# file: see cmake/target.cmake.
set(TRIVELOX_TARGET_DESCRIPTION "64-bit ARM (cross-built, runs under qemu-aarch64)")
set(TRIVELOX_TARGET_NATIVE aarch64)
set(TRIVELOX_TARGET_PACKAGES
    g++-aarch64-linux-gnu libgtest-dev:arm64 libbenchmark-dev:arm64 libssl-dev:arm64 qemu-user)
set(TRIVELOX_TARGET_REPORT_ARCHITECTURE "aarch64, FP/SIMD arithmetic")
set(TRIVELOX_TARGET_EMULATOR qemu-aarch64)
# The downloads made of it (packaging/release).
set(TRIVELOX_RELEASE_LINUX aarch64)
set(TRIVELOX_RELEASE_DEBIAN arm64)
set(TRIVELOX_RELEASE_ELF_MACHINE AArch64)

set(TRIVELOX_CODE_MUL "fn?mul[ \t]+d")
set(TRIVELOX_CODE_ADD "fadd[ \t]+d")
set(TRIVELOX_CODE_SUB "fsub[ \t]+d")
set(TRIVELOX_CODE_DIV "fdiv[ \t]+d")
set(TRIVELOX_CODE_SINGLE "f(n?mul|add|sub|div)[ \t]+s")
set(TRIVELOX_CODE_CALL "bl")
set(TRIVELOX_CODE_FORBIDDEN "fn?m(add|sub)[ \t]|f(ml[as]|add|addp|sub|mul|mulx|div)[ \t]+v[0-9]")
set(TRIVELOX_CODE_STORE "4=(str|stur)[ \t]+[sw][0-9]+, ,x[0-9]+" "8=(str|stur)[ \t]+[dx][0-9]+, ,x[0-9]+"
    "8=stp[ \t]+[sw][0-9]+, [sw][0-9]+, ,x[0-9]+" "16=stp[ \t]+[dx][0-9]+, [dx][0-9]+, ,x[0-9]+")

if(TRIVELOX_TARGET_QUERY)
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/../linux-cross.cmake)
trivelox_linux_cross(aarch64 aarch64-linux-gnu aarch64-linux-gnu ${TRIVELOX_TARGET_EMULATOR})
