# 64-bit ARM Linux, with the arm64 libraries of a multiarch install, run under qemu-user.
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
trivelox_linux_cross(aarch64 aarch64-linux-gnu aarch64-linux-gnu qemu-aarch64)
