# 64-bit POWER Linux, little-endian (POWER8 and later: Debian's ppc64el), with the ppc64el
# libraries of a multiarch install, run under qemu-user.
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
trivelox_linux_cross(ppc64le powerpc64le-linux-gnu powerpc64le-linux-gnu qemu-ppc64le)
