# The benchmark's machine code computes as the build promises: the instructions that must carry
# the workload are there, and none that would fuse, vectorise or move it to another unit.
#   -DPROGRAM=<path> -DOBJDUMP=<path> -DREQUIRED=<regex> -DFORBIDDEN=<regex>
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn "${PROGRAM}"
                OUTPUT_VARIABLE code RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} failed: ${result}")
endif()
string(REGEX MATCHALL "${REQUIRED}" required "${code}")
string(REGEX MATCHALL "${FORBIDDEN}" forbidden "${code}")
list(LENGTH required required_count)
list(LENGTH forbidden forbidden_count)
if(required_count EQUAL 0 OR NOT forbidden_count EQUAL 0)
  list(REMOVE_DUPLICATES forbidden)
  message(FATAL_ERROR "${PROGRAM}: ${required_count} of '${REQUIRED}', "
                      "${forbidden_count} of '${FORBIDDEN}': ${forbidden}")
endif()
message(STATUS "${PROGRAM}: ${required_count} of '${REQUIRED}', none of '${FORBIDDEN}'")
