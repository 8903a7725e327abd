# The POSIX port (Linux on every processor the presets name).
set(TRIVELOX_PORT_SOURCES port.cpp standard_output.cpp system_host.cpp machine.cpp
                          ../posix_like/streams.cpp)
set(TRIVELOX_PORT_MAIN ${CMAKE_CURRENT_LIST_DIR}/../posix_like/trivelox_main.cpp)
set(TRIVELOX_PORT_TEST_SOURCES test/host_test.cpp test/child_process.cpp test/affinity.cpp
                                test/midnight_test.cpp test/machine_files_test.cpp)
set(TRIVELOX_PORT_BUILDS_GTEST OFF)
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

# SHA-256 from OpenSSL's libcrypto (its static archive in a static build). A target without it
# has no verifier (the trace's digests are checked on the build machine all the same).
if(TRIVELOX_STATIC)
  set(OPENSSL_USE_STATIC_LIBS TRUE)
endif()
find_package(OpenSSL COMPONENTS Crypto)
if(TARGET OpenSSL::Crypto)
  add_library(trivelox_sha256 STATIC ${CMAKE_CURRENT_LIST_DIR}/sha256.cpp)
  target_link_libraries(trivelox_sha256 PUBLIC trivelox_rules PRIVATE OpenSSL::Crypto)
else()
  message(STATUS "OpenSSL's libcrypto not found: trivelox-verify is not built")
endif()
