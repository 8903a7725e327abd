# What every POSIX system's port builds alike: its start-up and standard streams (port.cpp,
# standard_output.cpp), its host's system calls (system_host.cpp, under posix_like/'s host), the
# thread's processor time and the kernel's name (machine.cpp), SHA-256 from OpenSSL, and the tests
# of all that (test/). It is no port of its own: a POSIX system's folder (linux/) includes this
# file first, then adds its C library and machine facts to these lists.
set(TRIVELOX_PORT_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/port.cpp ${CMAKE_CURRENT_LIST_DIR}/standard_output.cpp
    ${CMAKE_CURRENT_LIST_DIR}/system_host.cpp ${CMAKE_CURRENT_LIST_DIR}/machine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../posix_like/streams.cpp)
set(TRIVELOX_PORT_MAIN ${CMAKE_CURRENT_LIST_DIR}/../posix_like/trivelox_main.cpp)
set(TRIVELOX_PORT_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test/host_test.cpp ${CMAKE_CURRENT_LIST_DIR}/test/child_process.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test/midnight_test.cpp)
set(TRIVELOX_PORT_BUILDS_GTEST OFF)

# SHA-256 from OpenSSL's libcrypto (its static archive in a static build). A target without it
# has no verifier (the trace's digests are checked on the build machine all the same).
if(TRIVELOX_STATIC)
  set(OPENSSL_USE_STATIC_LIBS TRUE)
endif()
find_package(OpenSSL COMPONENTS Crypto)
if(TARGET trivelox_sha256)  # the project's own, which the build took (TRIVELOX_SHA256=portable)
elseif(TARGET OpenSSL::Crypto)
  add_library(trivelox_sha256 STATIC ${CMAKE_CURRENT_LIST_DIR}/sha256.cpp)
  target_link_libraries(trivelox_sha256 PUBLIC trivelox_rules PRIVATE OpenSSL::Crypto)
else()
  message(STATUS "OpenSSL's libcrypto not found: trivelox-verify is not built")
endif()
