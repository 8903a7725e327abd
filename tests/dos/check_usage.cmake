# TVTRACE refuses a command line it does not accept: status 2 (usage error), a message naming the
# argument on standard error, and no trace.
#   -DTRACE=<path> -DEMULATOR=<path>
foreach(case IN ITEMS "--frames;5:3|invalid frame range 5:3" "--frames|missing frame range after --frames"
                      "--bogus|unknown argument --bogus" "--frames=0:2001|invalid frame range 0:2001")
  string(REPLACE "|" ";" case "${case}")
  list(POP_BACK case expected)
  execute_process(COMMAND ${EMULATOR} ${TRACE} ${case} OUTPUT_VARIABLE out ERROR_VARIABLE err
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 2 OR NOT out STREQUAL "" OR NOT err MATCHES "^TVTRACE: ${expected}\r?\n")
    message(FATAL_ERROR "TVTRACE ${case}: status ${status}, ${out} on standard output, and:\n${err}")
  endif()
endforeach()
