# 32-bit x86 Linux, with the i386 libraries of a multiarch install; the programs run natively on
# an x86-64 kernel.
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
trivelox_linux_cross(i686 i686-linux-gnu i386-linux-gnu)
