# The Linux port (on every processor the presets name): what every POSIX system has (posix/),
# then what Linux alone has: the machine as its kernel and distribution describe it, the affinity
# mask and the cgroup's CPU quota (machine.cpp), glibc (c_library.cpp), and their tests (test/).
include(${CMAKE_CURRENT_LIST_DIR}/../posix/port.cmake)
list(APPEND TRIVELOX_PORT_SOURCES machine.cpp c_library.cpp)
list(APPEND TRIVELOX_PORT_TEST_SOURCES test/affinity.cpp test/machine_files_test.cpp)
# A statically linked build (riscv64, which has no Debian libraries to link against) is no
# Debian package: lintian rightly refuses its static programs. Nor does it take a preloaded
# library (LD_PRELOAD), which the dynamic loader of every other build does.
if(TRIVELOX_STATIC OR CMAKE_EXE_LINKER_FLAGS MATCHES "(^| )-static( |$)")
  set(TRIVELOX_PORT_DEBIAN OFF)
  set(TRIVELOX_PORT_PRELOAD OFF)
else()
  set(TRIVELOX_PORT_DEBIAN ON)
  set(TRIVELOX_PORT_PRELOAD ON)
endif()
