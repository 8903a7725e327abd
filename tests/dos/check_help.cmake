# TVTRACE's help and version, in each spelling it takes: status 0, nothing on standard error, and
# on standard output DOS text (every line ends CR LF and fits the console's 80 columns, leaving
# the last one free) that says what it must. An option after --help or --version is not read.
#   -DTRACE=<path> -DEMULATOR=<path> -DVERSION_LINE=<line> -DWHOLE_RUN=<digest>
#   -DHEADER=<platform/exit_status.h>
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/exit_statuses.cmake)
trivelox_read_exit_statuses(${HEADER})
foreach(name success usage output_lost terminal)
  set(${name} ${TRIVELOX_EXIT_STATUS_${name}})
endforeach()
# What each text must say, as regular expressions over its lines (CMake reads them without CR).
set(help_says
    "^Usage: TVTRACE \\[--frames A:B\\]"
    "\n       TVTRACE --help \\| --version\n"
    "\n${WHOLE_RUN}\\.\n"
    "\n  --frames A:B  only frames A to B-1 \\(0 <= A <= B <= 2000; default 0:2000\\)\n"
    "\nExit status: ${success} when the whole trace was written, ${usage} on a usage error, "
    "${output_lost} when\nstandard output could not take it \\(a full disk\\), ${terminal} when "
    "standard output is\nthe console\\.\n$")
string(REGEX REPLACE "([().])" "\\\\\\1" version_says "^${VERSION_LINE}\n$")
set(output ${CMAKE_CURRENT_BINARY_DIR}/help.out)
foreach(case IN ITEMS "--help|help" "-h|help" "/?|help" "--HELP;--bogus|help" "--version|version"
                      "--VERSION|version" "--frames;0:1;--version;--frames|version")
  string(REPLACE "|" ";" case "${case}")
  list(POP_BACK case text)
  execute_process(COMMAND ${EMULATOR} ${TRACE} ${case} OUTPUT_FILE ${output} ERROR_VARIABLE err
                  RESULT_VARIABLE status)
  file(READ ${output} out)
  file(READ ${output} bytes HEX)
  set(failed "")
  if(NOT status EQUAL 0 OR NOT err STREQUAL "")
    set(failed "; status ${status}")
  endif()
  foreach(says IN LISTS ${text}_says)
    if(NOT out MATCHES "${says}")
      string(APPEND failed "; no '${says}'")
    endif()
  endforeach()
  # A CR or an LF that is not one of a pair CR LF, byte by byte.
  string(REGEX REPLACE "(..)" "\\1 " bytes "${bytes}")
  string(REPLACE "0d 0a " "" bytes "${bytes}")
  if(bytes MATCHES "(^| )0[ad] ")
    string(APPEND failed "; a line not ended by CR LF")
  endif()
  string(REPLACE ";" "," lines "${out}")
  string(REPLACE "\n" ";" lines "${lines}")
  foreach(line IN LISTS lines)
    string(LENGTH "${line}" width)
    if(width GREATER 79)
      string(APPEND failed "; a line of ${width} characters: ${line}")
    endif()
  endforeach()
  if(NOT failed STREQUAL "")
    message(FATAL_ERROR "TVTRACE ${case}${failed}; it wrote:\n${out}\nand on standard error:\n${err}")
  endif()
endforeach()
