# Installs the build into a fresh prefix and checks what a user finds there.
#   -DBUILD_DIR=<build tree> -DPREFIX=<empty or disposable folder> -DBENCH=<0|1>
#   [-DEMULATOR=<path>]
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(programs trivelox trivelox-verify trivelox-trace)
if(BENCH)
  list(APPEND programs trivelox-bench)
endif()
foreach(program IN LISTS programs)
  if(NOT EXISTS "${PREFIX}/bin/${program}" OR IS_DIRECTORY "${PREFIX}/bin/${program}")
    message(FATAL_ERROR "not installed: bin/${program}")
  endif()
endforeach()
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

# Each manual page is installed, names its sections and renders without a warning where groff is
# at hand.
find_program(GROFF groff)
function(check_page name)
  set(page "${PREFIX}/share/man/man1/${name}")
  if(NOT EXISTS "${page}")
    message(FATAL_ERROR "not installed: share/man/man1/${name}")
  endif()
  file(READ "${page}" text)
  foreach(section IN LISTS ARGN)
    if(NOT text MATCHES "\n\\.SH \"?${section}")
      message(FATAL_ERROR "${name} has no ${section} section")
    endif()
  endforeach()
  if(GROFF)
    execute_process(COMMAND ${GROFF} -man -Tutf8 -ww -z "${page}"
                    ERROR_VARIABLE warnings RESULT_VARIABLE result)
    if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
      message(FATAL_ERROR "${name} does not render cleanly: ${warnings}")
    endif()
  endif()
endfunction()
check_page(trivelox.1 NAME SYNOPSIS DESCRIPTION OUTPUT "EXIT STATUS" "COMPANION TOOLS")
if(BENCH)
  check_page(trivelox-bench.1 NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES "SEE ALSO")
endif()
message(STATUS "installed into ${PREFIX}")
