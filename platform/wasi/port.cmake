# The WASI port: WebAssembly programs (WASI preview 1 commands) run by a WASI embedder, Node's
# node:wasi for the tests (cmake/wasi-run.mjs) or the page trivelox.html in a browser (web/).
set(TRIVELOX_PORT_SOURCES port.cpp standard_output.cpp system_host.cpp machine.cpp
                          ../posix_like/streams.cpp)
set(TRIVELOX_PORT_MAIN ${CMAKE_CURRENT_LIST_DIR}/../posix_like/trivelox_main.cpp)
set(TRIVELOX_PORT_TEST_SOURCES test/host_test.cpp test/affinity.cpp)
# Debian has no GoogleTest libraries for wasm32, and a WebAssembly build's programs are no Debian
# package's.
set(TRIVELOX_PORT_BUILDS_GTEST ON)
# GoogleTest's build asks for exceptions, which the wasm32 C++ library has no runtime for.
set(TRIVELOX_PORT_GTEST_OPTIONS -fno-exceptions)
# The programs are WebAssembly modules, under the WASI runner and in the page.
set(TRIVELOX_PORT_WEBASSEMBLY ON)
set(TRIVELOX_PORT_DEBIAN OFF)
# WASI starts no process and has no threads: the tests that run the programs as children are left
# out (CTest scripts run the programs under the runner instead: tests/CMakeLists.txt).
set(TRIVELOX_PORT_CHILD_PROCESSES OFF)
# Debian has no OpenSSL for wasm32: no trivelox_sha256, so no trivelox-verify. The page's Verify
# hashes with the browser's own SHA-256 instead.
message(STATUS "WASI has no SHA-256 library: trivelox-verify is not built (the page verifies)")
