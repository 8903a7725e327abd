# The known-good digests file: comment lines (#) and blank lines, one line "whole-run <digest>",
# and one line "<frame> <digest>" for each frame from 0 to 1999 in order, each digest 64
# lowercase hexadecimal digits. Any other line is an error that names its own line.
#
# This is the file's one reader: the build, the page and the release scripts all take the
# digests from it.
#
# trivelox_read_frame_digests(FILE) sets TRIVELOX_WHOLE_RUN_DIGEST and TRIVELOX_FRAME_DIGEST_LIST
# (the frames' digests in order) in the caller's scope. As a script,
# cmake -DDIGEST_FILE=... -P frame_digests.cmake checks a file and says what it found; with
# -DPRINT=whole-run or -DPRINT=<frame> it writes that digest alone on standard output, with
# -DJSON=<out> it also writes {"whole": ..., "frames": [...]} to <out>.
function(trivelox_read_frame_digests file)
  file(READ ${file} content)
  # Every line, blank ones included, so that each keeps its number; a ';' stays in its line.
  string(REPLACE ";" "\\;" content "${content}")
  string(REPLACE "\n" ";" lines "${content}")
  set(number 0)
  set(whole_run "")
  set(frames "")
  set(expected_frame 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(REGEX REPLACE "\r$" "" line "${line}")
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    set(where "${file}:${number}")
    if(line MATCHES "^whole-run ([0-9a-f]+)$")
      if(NOT whole_run STREQUAL "")
        message(FATAL_ERROR "${where}: a second whole-run line: '${line}'")
      endif()
      set(digest "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^([0-9]+) ([0-9a-f]+)$")
      if(NOT CMAKE_MATCH_1 STREQUAL "${expected_frame}")
        message(FATAL_ERROR "${where}: frame ${CMAKE_MATCH_1} where frame ${expected_frame} "
                            "was expected: '${line}'")
      endif()
      set(digest "${CMAKE_MATCH_2}")
    else()
      message(FATAL_ERROR "${where}: not a digest line ('FRAME DIGEST' or 'whole-run DIGEST'): "
                          "'${line}'")
    endif()
    string(LENGTH "${digest}" digest_length)
    if(NOT digest_length EQUAL 64)
      message(FATAL_ERROR "${where}: a digest of ${digest_length} hexadecimal digits, not 64: "
                          "'${line}'")
    endif()
    if(line MATCHES "^whole-run ")
      set(whole_run "${digest}")
    else()
      list(APPEND frames "${digest}")
      math(EXPR expected_frame "${expected_frame} + 1")
    endif()
  endforeach()
  if(whole_run STREQUAL "")
    message(FATAL_ERROR "${file}: no line 'whole-run <digest>'")
  endif()
  if(NOT expected_frame EQUAL 2000)
    message(FATAL_ERROR "${file}: ${expected_frame} frame digests, expected 2000")
  endif()
  set(TRIVELOX_WHOLE_RUN_DIGEST "${whole_run}" PARENT_SCOPE)
  set(TRIVELOX_FRAME_DIGEST_LIST "${frames}" PARENT_SCOPE)
endfunction()

# trivelox_write_frame_digests_json(OUT), after trivelox_read_frame_digests: the digests as the
# page carries them, {"whole": ..., "frames": [...]}, written to OUT when they changed.
function(trivelox_write_frame_digests_json out)
  string(REPLACE ";" "\",\"" frames "${TRIVELOX_FRAME_DIGEST_LIST}")
  file(CONFIGURE OUTPUT ${out}
       CONTENT "{\"whole\":\"${TRIVELOX_WHOLE_RUN_DIGEST}\",\"frames\":[\"${frames}\"]}\n")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE AND DEFINED DIGEST_FILE)
  trivelox_read_frame_digests(${DIGEST_FILE})
  if(DEFINED JSON)
    trivelox_write_frame_digests_json(${JSON})
  endif()
  if(NOT DEFINED PRINT)
    message(STATUS "${DIGEST_FILE}: whole run and 2000 frame digests")
  elseif(PRINT STREQUAL "whole-run")
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${TRIVELOX_WHOLE_RUN_DIGEST}")
  elseif(PRINT MATCHES "^[0-9]+$" AND PRINT LESS 2000)
    list(GET TRIVELOX_FRAME_DIGEST_LIST ${PRINT} digest)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${digest}")
  else()
    message(FATAL_ERROR "PRINT=${PRINT}: not 'whole-run' or a frame from 0 to 1999")
  endif()
endif()
