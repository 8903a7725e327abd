# Runs TVVERIFY.EXE under DOSBox and holds its report and status to what it must be: every line
# ends CR LF, the verdict is PASS (with the whole run's known digest), or FAIL naming the first
# frame that differs; then the machine's lines and the score of its one timed round (--rounds 1
# --seconds 0), on the timer at real time as DOSBox keeps it: within the wall time of the whole
# DOSBox run, and each of its lines telling the same pace.
#   -DVERIFY=<EXE> -DEMULATOR=<path> -DWHOLE_RUN=<hex> -DHEADER=<platform/exit_status.h>
#   -DFIRST_DIFFERING=<frame, or none for PASS> [-DDIFFERING=<how many frames>]
#   -DOUT=<file for its standard output, the test's own>
#   -DMANAGER=<the start of its memory manager line: "none", "XMS">
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/exit_statuses.cmake)
trivelox_read_exit_statuses(${HEADER})
set(output ${OUT})
string(TIMESTAMP begun "%s" UTC)
execute_process(COMMAND ${EMULATOR} ${VERIFY} --rounds 1 --seconds 0 OUTPUT_FILE ${output}
                ERROR_VARIABLE err RESULT_VARIABLE status)
string(TIMESTAMP ended "%s" UTC)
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
foreach(line IN ITEMS
    "\nscore: [0-9]+ triangles per second on one core, the only CPU DOS runs\n"
    "\nbusy: (no: the rounds agree within 3 %|yes: the rounds were [0-9.]+ % apart; the score may be low)\n"
    "\none core: median of 1 rounds of the whole frame loop, 0.0 % apart\n"
    "\ntimed run: [0-9]+\\.[0-9] ticks here; neighbouring figures are [0-9]+\\.[0-9] % apart\n"
    "\nfigure: [0-9]+ \\([0-9]+ whole ticks\\) or [0-9]+ \\([0-9]+\\): up to one step off the pace\n"
    "\nclock: the 8254 timer's count within the BIOS's tick, 1193182 Hz\n")
  if(NOT out MATCHES "${line}")
    message(FATAL_ERROR "no line '${line}' in the report:\n${out}")
  endif()
endforeach()
# The round in hundredths, from the score and from the timed run's ticks, and the figure from its
# whole ticks, as the benchmark's own rule gives it.
string(REGEX MATCH "score: ([0-9]+)" _ "${out}")
set(score ${CMAKE_MATCH_1})
string(REGEX MATCH "timed run: ([0-9]+)\\.([0-9])" _ "${out}")
set(tenths "${CMAKE_MATCH_1}${CMAKE_MATCH_2}")
string(REGEX MATCH "figure: ([0-9]+) \\(([0-9]+) whole ticks\\) or ([0-9]+) \\(([0-9]+)\\)" _
       "${out}")
set(figure ${CMAKE_MATCH_1})
set(whole ${CMAKE_MATCH_2})
set(next ${CMAKE_MATCH_3})
math(EXPR from_score "4000000000 / ${score}")  # tenths of a tick
math(EXPR apart "${from_score} - ${tenths}")
math(EXPR whole_tenths "${whole} * 10")
math(EXPR next_tenths "${whole} * 10 + 10")
math(EXPR figure_expected "400000000 / ${whole}")
math(EXPR next_expected "400000000 / (${whole} + 1)")
if(apart GREATER 1 OR apart LESS -1 OR tenths LESS whole_tenths OR tenths GREATER next_tenths
   OR NOT figure EQUAL figure_expected OR NOT next EQUAL next_expected)
  message(FATAL_ERROR "the score's lines do not tell one pace:\n${out}")
endif()
math(EXPR wall_tenths "(${ended} - ${begun} + 1) * 1000")
if(tenths LESS 1 OR tenths GREATER wall_tenths)
  message(FATAL_ERROR "a timed round of ${tenths} tenths of a tick in a DOSBox run of at most "
                      "${wall_tenths}:\n${out}")
endif()
message(STATUS "${out}")
