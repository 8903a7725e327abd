# The benchmark under DOSBox-X's EMM386 (run.mjs): its whole byte stream and status 0
# (check_program_stream.cmake), and the machine as it was before the run: PROBE.COM's state just
# before and just after it, the same 256 interrupt vectors (each one that differs named), both
# interrupt controllers' masks, the EMM's free pages and VCPI's free 4 KiB pages.
#   -DPROGRAM=<path> -DEMULATOR=<run.mjs> -DOUT=<folder> -DSOURCE_DIR=<tests/>
# run.mjs's own notes (a crash of DOSBox-X's, and the run once more) go to NOTES.TXT, and into
# this test's output.
file(REMOVE ${OUT}/BEFORE.BIN ${OUT}/AFTER.BIN ${OUT}/NOTES.TXT)
execute_process(COMMAND ${CMAKE_COMMAND} -E env TRIVELOX_DOS_STATE=${OUT}
                        TRIVELOX_DOSBOX_X_NOTES=${OUT}/NOTES.TXT ${CMAKE_COMMAND} -DPROGRAM=${PROGRAM} -DEMULATOR=${EMULATOR} -DOUT=${OUT}
                        -P ${SOURCE_DIR}/check_program_stream.cmake
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE error)
message(STATUS "${output}")
if(EXISTS ${OUT}/NOTES.TXT)
  file(READ ${OUT}/NOTES.TXT notes)
  message(STATUS "${notes}")
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${error}")
endif()
message(STATUS "${error}")
foreach(when IN ITEMS BEFORE AFTER)
  if(NOT EXISTS ${OUT}/${when}.BIN)
    message(FATAL_ERROR "no ${when}.BIN from PROBE.COM")
  endif()
  file(READ ${OUT}/${when}.BIN ${when} HEX)
  string(LENGTH "${${when}}" length)
  if(NOT length EQUAL 2064)
    message(FATAL_ERROR "${when}.BIN: ${length} hexadecimal digits, not 2064")
  endif()
endforeach()
# The state read at all: interrupt 67h's vector set, VCPI's free pages (the last 4 bytes) some.
string(SUBSTRING "${BEFORE}" 824 8 vector_67)
string(SUBSTRING "${BEFORE}" 2056 8 vcpi_pages)
if(vector_67 STREQUAL "00000000" OR vcpi_pages STREQUAL "00000000")
  message(FATAL_ERROR "PROBE.COM found no EMM with VCPI before the run: ${BEFORE}")
endif()
set(changed "")
foreach(vector RANGE 255)
  math(EXPR at "${vector} * 8")
  string(SUBSTRING "${BEFORE}" ${at} 8 before)
  string(SUBSTRING "${AFTER}" ${at} 8 after)
  if(NOT before STREQUAL after)
    math(EXPR name "${vector}" OUTPUT_FORMAT HEXADECIMAL)
    list(APPEND changed "vector ${name}: ${before} before, ${after} after (bytes as in memory)")
  endif()
endforeach()
foreach(field IN ITEMS "2048 4 interrupt controllers' masks" "2052 4 EMM free pages"
                       "2056 8 VCPI free 4 KiB pages")
  string(REGEX MATCH "^([0-9]+) ([0-9]+) (.*)$" parts "${field}")
  string(SUBSTRING "${BEFORE}" ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} before)
  string(SUBSTRING "${AFTER}" ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} after)
  if(NOT before STREQUAL after)
    list(APPEND changed "${CMAKE_MATCH_3}: ${before} before, ${after} after (bytes as in memory)")
  endif()
endforeach()
if(changed)
  list(JOIN changed "\n  " changed)
  message(FATAL_ERROR "${PROGRAM} did not leave the machine as it found it:\n  ${changed}")
endif()
message(STATUS "the interrupt vectors, the controllers' masks and the EMM's and VCPI's free "
               "pages as before the run")
