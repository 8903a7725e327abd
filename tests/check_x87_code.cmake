# The x87 build really computes on the x87: its benchmark divides with x87 instructions and
# holds no SSE2 arithmetic at all.   -DPROGRAM=<path> -DOBJDUMP=<path>
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn "${PROGRAM}"
                OUTPUT_VARIABLE code RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} failed: ${result}")
endif()
string(REGEX MATCHALL "\tfdivr?p?[ls]? " x87_divisions "${code}")
string(REGEX MATCHALL "\t(divsd|mulsd|addsd|subsd|cvtss2sd|cvtsd2ss) " sse2_arithmetic "${code}")
list(LENGTH x87_divisions x87_count)
list(LENGTH sse2_arithmetic sse2_count)
if(x87_count EQUAL 0 OR NOT sse2_count EQUAL 0)
  message(FATAL_ERROR "${PROGRAM}: ${x87_count} x87 divisions, ${sse2_count} SSE2 operations")
endif()
message(STATUS "${PROGRAM}: ${x87_count} x87 divisions, no SSE2 arithmetic")
