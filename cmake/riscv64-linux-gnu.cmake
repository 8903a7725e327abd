# 64-bit RISC-V Linux (RV64GC), run under qemu-user. Debian 12 has no riscv64 libraries to
# install beside the host's: the C and C++ libraries come from the cross compiler's sysroot, the
# programs link statically, and GoogleTest is built from its sources (TRIVELOX_BUILD_GTEST).
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
trivelox_linux_cross(riscv64 riscv64-linux-gnu SYSROOT qemu-riscv64)
