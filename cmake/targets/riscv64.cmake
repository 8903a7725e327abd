# 64-bit RISC-V Linux (RV64GC), run under qemu-user. Debian 12 has no riscv64 libraries to
# install beside the host's: the C and C++ libraries come from the cross compiler's sysroot, the
# programs link statically, GoogleTest is built from its sources (TRIVELOX_BUILD_GTEST), and the
# verifier hashes with the project's own SHA-256 (TRIVELOX_SHA256=portable), there being no
# OpenSSL to link.
# A target file: see cmake/target.cmake.
set(TRIVELOX_TARGET_DESCRIPTION "64-bit RISC-V (cross-built, static, runs under qemu-riscv64; GoogleTest from source)")
set(TRIVELOX_TARGET_NATIVE riscv64)
set(TRIVELOX_TARGET_PACKAGES g++-riscv64-linux-gnu googletest qemu-user)
# No Google Benchmark for riscv64 in Debian 12.
set(TRIVELOX_TARGET_WITHOUT trivelox-bench)
set(TRIVELOX_TARGET_REPORT_ARCHITECTURE "riscv64, RISC-V F/D arithmetic")
set(TRIVELOX_TARGET_EMULATOR qemu-riscv64)
set(TRIVELOX_TARGET_STATIC ON)
# The downloads made of it (packaging/release).
set(TRIVELOX_RELEASE_LINUX riscv64)
set(TRIVELOX_RELEASE_ELF_MACHINE RISC-V)

set(TRIVELOX_CODE_MUL "fmul\\.d[ \t]")
set(TRIVELOX_CODE_ADD "fadd\\.d[ \t]")
set(TRIVELOX_CODE_SUB "fsub\\.d[ \t]")
set(TRIVELOX_CODE_DIV "fdiv\\.d[ \t]")
set(TRIVELOX_CODE_SINGLE "f(add|sub|mul|div)\\.s[ \t]")
set(TRIVELOX_CODE_CALL "jalr?|call")
set(TRIVELOX_CODE_FORBIDDEN "fn?m(add|sub)\\.[hsdq][ \t]|vf")
set(TRIVELOX_CODE_STORE "4=(fsw|sw)[ \t]+[a-z0-9]+,-?[0-9]*\\((zero|ra|gp|tp|fp|t[0-6]|s[0-9]+|a[0-7])\\)"
    "8=(fsd|sd)[ \t]+[a-z0-9]+,-?[0-9]*\\((zero|ra|gp|tp|fp|t[0-6]|s[0-9]+|a[0-7])\\)")

if(TRIVELOX_TARGET_QUERY)
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/../linux-cross.cmake)
trivelox_linux_cross(riscv64 riscv64-linux-gnu SYSROOT ${TRIVELOX_TARGET_EMULATOR})
set(TRIVELOX_BUILD_GTEST ON CACHE BOOL "Build GoogleTest from its sources" FORCE)
set(TRIVELOX_SHA256 portable CACHE STRING "The verifier's SHA-256: the project's own" FORCE)
