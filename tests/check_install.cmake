# Installs the build into a fresh prefix and checks what a user finds there.
#   -DBUILD_DIR=<build tree> -DPREFIX=<empty or disposable folder> -DBENCH=<0|1> -DVERIFY=<0|1>
#   [-DEMULATOR=<path>]
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(programs trivelox trivelox-trace)
if(VERIFY)
  list(APPEND programs trivelox-verify)
endif()
if(BENCH)
  list(APPEND programs trivelox-bench)
endif()
foreach(program IN LISTS programs)
  if(NOT EXISTS "${PREFIX}/bin/${program}" OR IS_DIRECTORY "${PREFIX}/bin/${program}")
    message(FATAL_ERROR "not installed: bin/${program}")
  endif()
endforeach()
set(page "${PREFIX}/share/man/man1/trivelox.1")
if(NOT EXISTS "${page}")
  message(FATAL_ERROR "not installed: share/man/man1/trivelox.1")
endif()

# The installed programs run from the prefix.
execute_process(COMMAND ${EMULATOR} "${PREFIX}/bin/trivelox-trace" --frames 0:1
                COMMAND sha256sum OUTPUT_VARIABLE digest RESULTS_VARIABLE results)
if(NOT digest MATCHES "^3b916b31f6dda6448ec2be8ad75f8666a89c85aad7564a5e68ccb692b80580d7")
  message(FATAL_ERROR "installed trivelox-trace: ${results} ${digest}")
endif()
if(BENCH)
  execute_process(COMMAND ${EMULATOR} "${PREFIX}/bin/trivelox-bench" --benchmark_list_tests
                  OUTPUT_VARIABLE listed RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT listed MATCHES "BM_triangle_pass")
    message(FATAL_ERROR "installed trivelox-bench: ${result} ${listed}")
  endif()
endif()

# The manual page names its sections and renders without a warning where groff is at hand.
file(READ "${page}" text)
foreach(section NAME SYNOPSIS DESCRIPTION OUTPUT "EXIT STATUS" "COMPANION TOOLS")
  if(NOT text MATCHES "\n\\.SH \"?${section}")
    message(FATAL_ERROR "trivelox.1 has no ${section} section")
  endif()
endforeach()
find_program(GROFF groff)
if(GROFF)
  execute_process(COMMAND ${GROFF} -man -Tutf8 -ww -z "${page}"
                  ERROR_VARIABLE warnings RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "trivelox.1 does not render cleanly: ${warnings}")
  endif()
endif()
message(STATUS "installed into ${PREFIX}")
