# The port: the one folder under platform/ that knows the operating system the build targets.
# The system is named here and nowhere else; the port's own port.cmake says what it builds and
# what its tests and packages need:
#   TRIVELOX_PORT_SOURCES       its start-up, streams, clock and console (platform library)
#   TRIVELOX_PORT_MAIN          the benchmark program's main, unless it is its trivelox_main.cpp
#                               (a POSIX-like port names posix_like/'s: that folder holds what
#                               the POSIX-like ports share, the host over a port's SystemCalls)
# Each source is named from the port's folder, or by its whole path: a POSIX system's port
# (linux/) takes what every POSIX system has from posix/, whose port.cmake it includes, and adds
# its own machine facts and C library; posix/ is no port by itself (docs/posix-hosts.md).
#   trivelox_sha256             a library target with its host's SHA-256, where it has one, unless
#                               the build took the project's own already (TRIVELOX_SHA256=portable:
#                               portable_sha256/portable_sha256.cmake)
#   TRIVELOX_PORT_TEST_SOURCES  its host test and child-process runner
#   TRIVELOX_PORT_BUILDS_GTEST  whether GoogleTest is built from its sources for it, and
#                               TRIVELOX_PORT_GTEST_OPTIONS, the compile options that build needs
#   TRIVELOX_PORT_DEBIAN        whether its programs make a Debian package
#   TRIVELOX_PORT_CHILD_PROCESSES  whether its tests can run the programs as child processes
#                               (ON unless the port says otherwise)
#   TRIVELOX_PORT_PRELOAD       whether a program can be started with a library loaded before its
#                               main (LD_PRELOAD), as the start-up test does (OFF unless it says)
#   TRIVELOX_PORT_WINE          whether its programs run under Wine on the build machine, where
#                               the tests check Wine's runner too (OFF unless it says)
#   TRIVELOX_PORT_WEBASSEMBLY   whether its programs are WebAssembly modules: run by the WASI
#                               runner (cmake/wasi-run.mjs), whose own tests it has, and put in
#                               the browser page (web/) (OFF unless it says)
# Its test/ folder is on the tests' include path: its c_library.h says what the tests expect of
# its C library.
set(TRIVELOX_PORT_CHILD_PROCESSES ON)
set(TRIVELOX_PORT_LIBRARIES "")
set(TRIVELOX_PORT_PRELOAD OFF)
set(TRIVELOX_PORT_WINE OFF)
set(TRIVELOX_PORT_WEBASSEMBLY OFF)
set(TRIVELOX_PORT_GTEST_OPTIONS "")
if(WIN32)
  set(TRIVELOX_HOST windows)
elseif(CMAKE_SYSTEM_NAME STREQUAL "WASI")
  set(TRIVELOX_HOST wasi)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(TRIVELOX_HOST linux)
else()
  message(FATAL_ERROR "no port for ${CMAKE_SYSTEM_NAME}: a POSIX system's port is a folder beside "
                      "platform/linux/ (docs/posix-hosts.md)")
endif()
set(TRIVELOX_PORT_DIR ${CMAKE_CURRENT_LIST_DIR}/${TRIVELOX_HOST})
set(TRIVELOX_PORT_MAIN ${TRIVELOX_PORT_DIR}/trivelox_main.cpp)
include(${CMAKE_CURRENT_LIST_DIR}/portable_sha256/portable_sha256.cmake)
include(${TRIVELOX_PORT_DIR}/port.cmake)
foreach(list IN ITEMS TRIVELOX_PORT_SOURCES TRIVELOX_PORT_TEST_SOURCES)
  set(paths "")
  foreach(source IN LISTS ${list})
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${TRIVELOX_PORT_DIR} NORMALIZE)
    list(APPEND paths ${source})
  endforeach()
  set(${list} ${paths})
endforeach()
