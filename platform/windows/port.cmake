# The Windows port (MinGW-w64; its programs and tests run under Wine on the build machine).
set(TRIVELOX_PORT_SOURCES port.cpp standard_output.cpp machine.cpp)
set(TRIVELOX_PORT_TEST_SOURCES test/host_test.cpp test/console_window_test.cpp
                               test/child_process.cpp test/affinity.cpp)
# Debian has no GoogleTest libraries for MinGW, and a Windows build's programs are no Debian
# package's.
set(TRIVELOX_PORT_BUILDS_GTEST ON)
set(TRIVELOX_PORT_DEBIAN OFF)
# Windows has no preloading (TRIVELOX_PORT_PRELOAD stays OFF). Built on a Linux machine, its
# programs run there under Wine (cmake/wine-run.sh).
set(TRIVELOX_PORT_WINE ON)
# <windows.h> without its rarely used parts, and without its min and max macros.
target_compile_definitions(trivelox_rules INTERFACE WIN32_LEAN_AND_MEAN NOMINMAX)

# SHA-256 from the system's own CNG (bcrypt), unless the build took the project's own
# (TRIVELOX_SHA256=portable).
if(NOT TARGET trivelox_sha256)
  add_library(trivelox_sha256 STATIC ${CMAKE_CURRENT_LIST_DIR}/sha256.cpp)
  target_link_libraries(trivelox_sha256 PUBLIC trivelox_rules PRIVATE bcrypt)
endif()
# The system libraries the port's sources call: the wide command line's arguments
# (CommandLineToArgvW).
set(TRIVELOX_PORT_LIBRARIES shell32)
