# TVVERIFY's command lines that it refuses, before any run, each with status 2 (usage) and its one
# line on standard error; and its help on a standard output that refuses it, status 3 (output
# lost).
#   -DVERIFY=<path> -DEMULATOR=<path> -DHEADER=<platform/exit_status.h>
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/exit_statuses.cmake)
trivelox_read_exit_statuses(${HEADER})

# expect(OUTPUT STATUS ERROR [ARGUMENTS...]): TVVERIFY ARGUMENTS with standard output OUTPUT (the
# console, or a device that refuses its bytes) ends with the status named STATUS and writes the
# line ERROR on standard error, byte for byte.
function(expect output status_name expected)
  set(want ${TRIVELOX_EXIT_STATUS_${status_name}})
  set(error_file ${CMAKE_CURRENT_BINARY_DIR}/verify-refusal.err)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TRIVELOX_DOS_OUTPUT=${output}
                          ${EMULATOR} ${VERIFY} ${ARGN}
                  OUTPUT_VARIABLE out ERROR_FILE ${error_file} RESULT_VARIABLE status)
  file(READ ${error_file} err)
  file(READ ${error_file} err_bytes HEX)
  string(HEX "${expected}\r\n" expected_bytes)
  if(NOT status EQUAL want OR NOT err_bytes STREQUAL expected_bytes)
    message(SEND_ERROR "TVVERIFY ${ARGN}: status ${status} (not ${want}), and on standard "
                       "error:\n${err}")
  endif()
endfunction()

set(rounds "TVVERIFY: --rounds takes a whole number from 1 to 1000, not")
expect(console usage "${rounds} 0" --rounds 0)
expect(console usage "${rounds} 1.5" --ROUNDS=1.5)
expect(console usage "TVVERIFY: --seconds takes a number from 0 to 600, not 601" --seconds=601)
expect(console usage "TVVERIFY: missing number after --seconds" --seconds)
expect(refused output_lost "TVVERIFY: standard output could not take the help text" --help)
