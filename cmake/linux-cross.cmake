# What every Linux cross toolchain file shares: the target, Debian's cross compiler for it
# (TRIPLET-g++ and TRIPLET-gcc, with TRIPLET-objdump beside them), the target's libraries, and the user-mode
# emulator that runs its programs and tests (none where this machine runs them natively).
#
#   trivelox_linux_cross(PROCESSOR TRIPLET MULTIARCH|SYSROOT [EMULATOR])
#
# MULTIARCH names the library folder of a multiarch install (/usr/lib/MULTIARCH). A target that
# has none says SYSROOT: it takes its C and C++ libraries from the cross compiler's own sysroot
# (/usr/TRIPLET), finds nothing else, and links its programs statically, so that the emulator
# needs no sysroot either.
macro(trivelox_linux_cross processor triplet multiarch)
  set(CMAKE_SYSTEM_NAME Linux)
  set(CMAKE_SYSTEM_PROCESSOR ${processor})
  set(CMAKE_CXX_COMPILER ${triplet}-g++)
  set(CMAKE_C_COMPILER ${triplet}-gcc)  # for a dependency built from source
  if(NOT "${multiarch}" STREQUAL "SYSROOT")
    set(CMAKE_LIBRARY_ARCHITECTURE ${multiarch})
    # pkg-config (behind some find modules) reads the target's .pc files, not the host's.
    set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${multiarch}/pkgconfig:/usr/share/pkgconfig)
  else()
    set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
    set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
    set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
    set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
    set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
    set(ENV{PKG_CONFIG_LIBDIR} /usr/${triplet}/lib/pkgconfig)
    set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
  endif()
  if(NOT "${ARGN}" STREQUAL "")
    find_program(TRIVELOX_EMULATOR_${processor} ${ARGN} REQUIRED)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TRIVELOX_EMULATOR_${processor}})
  endif()
endmacro()
