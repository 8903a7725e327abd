# Runs TVVERIFY.EXE under DOSBox and holds its report and status to what it must be: every line
# ends CR LF, the verdict is PASS (with the whole run's known digest), or FAIL naming the first
# frame that differs.
#   -DVERIFY=<EXE> -DEMULATOR=<path> -DWHOLE_RUN=<hex> -DHEADER=<platform/exit_status.h>
#   -DFIRST_DIFFERING=<frame, or none for PASS> [-DDIFFERING=<how many frames>]
#   -DOUT=<file for its standard output, the test's own>
#   -DMANAGER=<the start of its memory manager line: "none", "XMS">
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/exit_statuses.cmake)
trivelox_read_exit_statuses(${HEADER})
set(output ${OUT})
execute_process(COMMAND ${EMULATOR} ${VERIFY} OUTPUT_FILE ${output} ERROR_VARIABLE err
                RESULT_VARIABLE status)
# As bytes, which keep their CR LF as DOS wrote them (file(READ) as text drops each CR): a CR or
# an LF not of a pair CR LF fails.
file(READ ${output} out)
file(READ ${output} bytes HEX)
string(REGEX REPLACE "(..)" "\\1 " bytes "${bytes}")
string(REPLACE "0d 0a " "" bytes "${bytes}")
if(bytes MATCHES "(^| )0[ad] ")
  message(FATAL_ERROR "a line of the report does not end CR LF:\n${out}")
endif()
if(FIRST_DIFFERING STREQUAL "none")
  set(expected_status ${TRIVELOX_EXIT_STATUS_success})
  set(lines "PASS: all 2000 frames match the known-good digests\n"
            "whole run SHA-256: ${WHOLE_RUN} \\(known good\\)\n")
else()
  set(expected_status ${TRIVELOX_EXIT_STATUS_mismatch})
  set(lines "FAIL: ${DIFFERING} of 2000 frames differ from the known-good digests\n"
            "first frame that differs: ${FIRST_DIFFERING}\n"
            "whole run SHA-256: [0-9a-f]+, known good: ${WHOLE_RUN}\n")
endif()
if(NOT status STREQUAL expected_status)
  message(FATAL_ERROR "status ${status}, expected ${expected_status}:\n${out}${err}")
endif()
foreach(line IN LISTS lines)
  if(NOT out MATCHES "${line}")
    message(FATAL_ERROR "no line '${line}' in the report:\n${out}")
  endif()
endforeach()
foreach(line IN ITEMS "\nversion: TVVERIFY [0-9]" "\nprocessor: [^\n]+\n"
                     "\nfpu: x87 control word 0x127F\n" "\nmemory manager: ${MANAGER}[^\n]*\n")
  if(NOT out MATCHES "${line}")
    message(FATAL_ERROR "no line '${line}' in the report:\n${out}")
  endif()
endforeach()
message(STATUS "${out}")
