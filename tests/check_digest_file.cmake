# The known-good digests file as the build reads it: each kind of bad line is refused with the
# number of its own line, and the good file is taken. Each case changes one line of the real
# file (frame F is on line F + 5) and runs the reader on it as the build would.
cmake_minimum_required(VERSION 3.25)
set(reader ${SOURCE_DIR}/cmake/frame_digests.cmake)
file(READ ${SOURCE_DIR}/data/frame-digests.txt good)
string(REGEX MATCH "\n10 [0-9a-f]+\n" frame_10 "${good}")
string(REGEX MATCH "\n3 [0-9a-f]+\n" frame_3 "${good}")
string(REGEX MATCH "\n7 ([0-9a-f]+)\n" frame_7 "${good}")
string(SUBSTRING "${CMAKE_MATCH_1}" 1 63 short_digest)
string(REGEX MATCH "whole-run [0-9a-f]+\n" whole_run "${good}")

# name | the line replaced ("" for none) | its replacement | what the reader must say
set(cases
  "good|||whole run and 2000 frame digests"
  "malformed_line|${frame_10}|\n10 not-hex\n|frame-digests.txt:15: not a digest line"
  "garbage_line|${frame_10}|${frame_10}garbage\n|frame-digests.txt:16: not a digest line ('FRAME DIGEST' or 'whole-run DIGEST'): 'garbage'"
  "short_digest|${frame_7}|\n7 ${short_digest}\n|frame-digests.txt:12: a digest of 63 hexadecimal digits, not 64"
  "missing_frame|${frame_3}|\n|frame-digests.txt:8: frame 4 where frame 3 was expected"
  "second_whole_run|${frame_3}|${frame_3}${whole_run}|frame-digests.txt:9: a second whole-run line"
  "no_whole_run|${whole_run}||frame-digests.txt: no line 'whole-run <digest>'")
set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 old)
  list(GET fields 2 new)
  list(GET fields 3 expected)
  set(content "${good}")
  if(NOT old STREQUAL "")
    string(REPLACE "${old}" "${new}" content "${good}")
  endif()
  set(dir ${WORK_DIR}/${name})
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${dir}/frame-digests.txt "${content}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DDIGEST_FILE=${dir}/frame-digests.txt -P ${reader}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REPLACE "\n" " " said "${out}${err}")
  string(REGEX REPLACE " +" " " said "${said}")
  string(FIND "${said}" "${expected}" at)
  if(name STREQUAL "good")
    set(status_right 0)
    if(status EQUAL 0)
      set(status_right 1)
    endif()
  else()
    set(status_right 0)
    if(NOT status EQUAL 0)
      set(status_right 1)
    endif()
  endif()
  if(at EQUAL -1 OR NOT status_right)
    string(APPEND failures "\n${name}: status ${status}, expected '${expected}' in: ${said}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "the digests file reader:${failures}")
endif()
