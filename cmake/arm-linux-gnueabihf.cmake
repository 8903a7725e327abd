# 32-bit ARM Linux with the hard-float ABI (ARMv7-A, VFPv3-D16: Debian's armhf), with the armhf
# libraries of a multiarch install, run under qemu-user.
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
trivelox_linux_cross(arm arm-linux-gnueabihf arm-linux-gnueabihf qemu-arm)
