# The start-up's failures as DOS sees them: a program whose image it cannot fit in conventional
# memory, and one stopped by a processor exception, each end with their status and their one line
# on standard error (the exception's vector in hexadecimal), and nothing on standard output.
#   -DNO_MEMORY=<path> -DEXCEPTION=<path> -DEMULATOR=<path> -DHEADER=<platform/exit_status.h>
#   -DERROR_FILE=<path of a file to write>
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/exit_statuses.cmake)
trivelox_read_exit_statuses(${HEADER})
foreach(case IN ITEMS "${NO_MEMORY}|no_memory|not enough conventional memory"
                      "${EXCEPTION}|exception|stopped by processor exception 0Dh")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 program)
  list(GET case 1 status_name)
  list(GET case 2 message)
  # Standard error through a file, read as bytes, which keeps its CR LF as DOS wrote it.
  execute_process(COMMAND ${EMULATOR} ${program} OUTPUT_VARIABLE out ERROR_FILE ${ERROR_FILE}
                  RESULT_VARIABLE status)
  file(READ ${ERROR_FILE} bytes HEX)
  string(HEX "FAULT: ${message}\r\n" expected)
  file(READ ${ERROR_FILE} err)
  if(NOT status EQUAL TRIVELOX_EXIT_STATUS_${status_name} OR NOT out STREQUAL ""
     OR NOT bytes STREQUAL expected)
    message(FATAL_ERROR "${program}: status ${status} (${status_name} is "
                        "${TRIVELOX_EXIT_STATUS_${status_name}}), '${out}' on standard output, "
                        "and on standard error:\n${err}")
  endif()
endforeach()
