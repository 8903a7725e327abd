# IBM Z Linux (64-bit, big-endian), with the s390x libraries of a multiarch install, run under
# qemu-user.
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
trivelox_linux_cross(s390x s390x-linux-gnu s390x-linux-gnu qemu-s390x)
