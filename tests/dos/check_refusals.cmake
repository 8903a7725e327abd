# TVTRACE where standard output is the console or refuses its bytes (cmake/dosbox-run.sh's
# TRIVELOX_DOS_OUTPUT): the binary trace is refused on the console with status 4 (terminal
# refused), though the help goes there; a lost help text, version or trace is status 3 (output
# lost), each with its one line on standard error; an empty trace loses nothing.
#   -DTRACE=<path> -DEMULATOR=<path> -DHEADER=<platform/exit_status.h>
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/exit_statuses.cmake)
trivelox_read_exit_statuses(${HEADER})

# expect(OUTPUT STATUS ERROR [ARGUMENTS...]): TVTRACE ARGUMENTS with standard output OUTPUT ends
# with the status named STATUS, writes nothing here, and writes ERROR (a line, or nothing) on
# standard error.
function(expect output status_name expected)
  set(want ${TRIVELOX_EXIT_STATUS_${status_name}})
  # Through a file, byte for byte: execute_process's variables lose each CR.
  set(error_file ${CMAKE_CURRENT_BINARY_DIR}/refusal.err)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TRIVELOX_DOS_OUTPUT=${output}
                          ${EMULATOR} ${TRACE} ${ARGN}
                  OUTPUT_VARIABLE out ERROR_FILE ${error_file} RESULT_VARIABLE status)
  file(READ ${error_file} err)
  file(READ ${error_file} err_bytes HEX)
  if(NOT expected STREQUAL "")
    string(APPEND expected "\r\n")
  endif()
  string(HEX "${expected}" expected_bytes)
  if(NOT status EQUAL want OR NOT out STREQUAL "" OR NOT err_bytes STREQUAL expected_bytes)
    message(SEND_ERROR "TVTRACE ${ARGN} with standard output ${output}: status ${status} (not "
                       "${want}), '${out}' on standard output, and on standard error:\n${err}")
  endif()
endfunction()

string(CONCAT refusal "TVTRACE: not writing the binary trace to the console; redirect standard "
                      "output (TVTRACE > T.BIN)")
set(lost "TVTRACE: standard output could not take")
expect(console terminal "${refusal}")
expect(console terminal "${refusal}" --frames 0:1)
expect(console success "" --help)
expect(refused output_lost "${lost} the help text" --help)
expect(refused output_lost "${lost} the version" --VERSION)
expect(refused output_lost "${lost} the trace" --frames 0:1)
expect(refused success "" --frames 3:3)
