# The project's own SHA-256 (standard C++ alone): always built, for the tests that hold it to the
# published digests (and to the host's library, where the build has one), and the port's SHA-256
# (trivelox_sha256) where the build takes it: TRIVELOX_SHA256=portable, which a target whose host
# has no cryptography library to link chooses in its target file (riscv64). Otherwise
# (TRIVELOX_SHA256=system, the default) the port's port.cmake gives its host's own: OpenSSL's
# libcrypto on POSIX, CNG on Windows.
set(TRIVELOX_SHA256 system CACHE STRING
    "The verifier's SHA-256: system (the host's cryptography library) or portable (the project's own)")
set_property(CACHE TRIVELOX_SHA256 PROPERTY STRINGS system portable)
add_library(trivelox_portable_sha256 STATIC ${CMAKE_CURRENT_LIST_DIR}/portable_sha256.cpp)
target_link_libraries(trivelox_portable_sha256 PUBLIC trivelox_rules)
if(TRIVELOX_SHA256 STREQUAL "portable")
  add_library(trivelox_sha256 STATIC ${CMAKE_CURRENT_LIST_DIR}/sha256.cpp)
  target_link_libraries(trivelox_sha256 PUBLIC trivelox_rules PRIVATE trivelox_portable_sha256)
  message(STATUS "SHA-256: the project's own (TRIVELOX_SHA256=portable)")
elseif(NOT TRIVELOX_SHA256 STREQUAL "system")
  message(FATAL_ERROR "TRIVELOX_SHA256 must be system or portable, not '${TRIVELOX_SHA256}'")
endif()
