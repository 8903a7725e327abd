# The exit statuses as platform/exit_status.h names them, one line each:
# "inline constexpr int status_NAME = NUMBER;".
#
# This is the header's one reader: the DOS start-up's build, the DOS notes of packaging/release
# and the test of the statuses all take the numbers from it.
#
# trivelox_read_exit_statuses(HEADER) sets TRIVELOX_EXIT_STATUSES (the names, in the header's
# order), TRIVELOX_EXIT_STATUS_<NAME> (each one's number) and TRIVELOX_EXIT_STATUS_<NAME>_MEANING
# (the words its comment begins with, before a colon: "usage error"; empty for one without) in
# the caller's scope. As a script,
# cmake -DHEADER=... -P exit_statuses.cmake writes "NAME NUMBER" for each on standard output, one
# line each, in the header's order.
function(trivelox_read_exit_statuses header)
  file(STRINGS ${header} lines REGEX "^(// [a-z0-9 ]+: |inline constexpr int status_[a-z0-9_]+ = [0-9]+;$)")
  set(names "")
  set(meaning "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^// ([a-z0-9 ]+): ")
      set(meaning "${CMAKE_MATCH_1}")
      continue()
    endif()
    string(REGEX MATCH "status_([a-z0-9_]+) = ([0-9]+);" line "${line}")
    list(APPEND names ${CMAKE_MATCH_1})
    set(TRIVELOX_EXIT_STATUS_${CMAKE_MATCH_1} ${CMAKE_MATCH_2} PARENT_SCOPE)
    set(TRIVELOX_EXIT_STATUS_${CMAKE_MATCH_1}_MEANING "${meaning}" PARENT_SCOPE)
    set(meaning "")
  endforeach()
  set(TRIVELOX_EXIT_STATUSES "${names}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE AND DEFINED HEADER)
  trivelox_read_exit_statuses(${HEADER})
  set(text "")
  foreach(name IN LISTS TRIVELOX_EXIT_STATUSES)
    string(APPEND text "${name} ${TRIVELOX_EXIT_STATUS_${name}}\n")
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo_append "${text}")
endif()
