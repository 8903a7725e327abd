# Runs trivelox-trace with the given arguments and compares the SHA-256 of its output.
#   -DTRACE=<path> [-DEMULATOR=<path>] -DARGS=<;-list> -DEXPECTED=<hex digest>
execute_process(
  COMMAND ${EMULATOR} ${TRACE} ${ARGS}
  COMMAND sha256sum
  OUTPUT_VARIABLE digest_line
  RESULTS_VARIABLE results)
foreach(result IN LISTS results)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "trivelox-trace ${ARGS} failed: ${results}")
  endif()
endforeach()
string(REGEX MATCH "^[0-9a-f]+" digest "${digest_line}")
if(NOT digest STREQUAL EXPECTED)
  message(FATAL_ERROR "trivelox-trace ${ARGS}: SHA-256 ${digest}, expected ${EXPECTED}")
endif()
message(STATUS "trivelox-trace ${ARGS}: ${digest}")
