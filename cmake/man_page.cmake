# A manual page made from its template, docs/NAME.1.in, with the facts that have a home of their
# own taken from there:
#   cmake -DTEMPLATE=docs/NAME.1.in -DPAGE=OUT/NAME.1 -DHEADER=platform/exit_status.h
#         -DFIELDS=tools/report_fields.json -P cmake/man_page.cmake
#
# In the template:
#   @STATUS_NAME@          the number of status_name in platform/exit_status.h;
#   @STATUS_NAME_MEANING@  the words its comment there begins with ("usage error");
#   @REPORT_JSON_FIELDS@   the members of trivelox-verify --json, by section, as the json table of
#                          tools/report_fields.json gives them.
# A placeholder that names nothing fails, and so does a page whose JSON FIELDS section (where it
# has one) names a member the table lacks or leaves one of the table's out.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/exit_statuses.cmake)
trivelox_read_exit_statuses(${HEADER})
foreach(name IN LISTS TRIVELOX_EXIT_STATUSES)
  string(TOUPPER ${name} upper)
  set(STATUS_${upper} ${TRIVELOX_EXIT_STATUS_${name}})
  set(STATUS_${upper}_MEANING "${TRIVELOX_EXIT_STATUS_${name}_MEANING}")
endforeach()

# The json table: each section's members, as troff, and every name it has.
file(READ ${FIELDS} table)
# The sections in the table's order (string(JSON) gives them sorted), by where each begins.
string(JSON sections LENGTH "${table}" json)
math(EXPR last "${sections} - 1")
set(ordered "")
foreach(index RANGE ${last})
  string(JSON section MEMBER "${table}" json ${index})
  string(FIND "${table}" "\"${section}\": [" at)
  math(EXPR at "1000000 + ${at}")  # the same number of digits, to sort as text
  list(APPEND ordered "${at}:${section}")
endforeach()
list(SORT ordered)
list(TRANSFORM ordered REPLACE "^[0-9]+:" "")
set(REPORT_JSON_FIELDS "")
set(members "")
foreach(section IN LISTS ordered)
  string(JSON count LENGTH "${table}" json "${section}")
  math(EXPR last_key "${count} - 1")
  set(keys "")
  foreach(key_index RANGE ${last_key})
    string(JSON key GET "${table}" json "${section}" ${key_index})
    list(APPEND keys ${key})
  endforeach()
  list(APPEND members ${keys})
  if(section STREQUAL "")
    string(APPEND REPORT_JSON_FIELDS ".TP\nat the top level\n")
  else()
    list(APPEND members ${section})
    string(APPEND REPORT_JSON_FIELDS ".TP\n.B ${section}\n")
  endif()
  list(JOIN keys " \", \" " line)
  string(APPEND REPORT_JSON_FIELDS ".BR ${line}\n")
endforeach()
string(STRIP "${REPORT_JSON_FIELDS}" REPORT_JSON_FIELDS)

file(READ ${TEMPLATE} text)
set(problems "")
string(REGEX MATCHALL "@[A-Z0-9_]+@" placeholders "${text}")
list(REMOVE_DUPLICATES placeholders)
foreach(placeholder IN LISTS placeholders)
  string(REPLACE "@" "" variable "${placeholder}")
  if(NOT DEFINED ${variable} OR "${${variable}}" STREQUAL "")
    string(APPEND problems "\n  ${placeholder} names nothing")
  endif()
endforeach()

# The JSON FIELDS section as written, less the list made above: every member it names in bold
# (.B NAME, or NAME among the words of .BR and .RB) is one of the table's, and it names each.
string(REGEX MATCH "\n\\.SH JSON FIELDS\n.*" section "${text}")
string(REGEX REPLACE "(.)\n\\.SH .*" "\\1" section "${section}")
if(section)
  string(REPLACE "@REPORT_JSON_FIELDS@" "" section "${section}")
  string(REGEX MATCHALL "\n\\.(B|BR|RB) [^\n]*" bold_lines "${section}")
  set(named "")
  foreach(line IN LISTS bold_lines)
    string(REGEX REPLACE "^\n\\.(B|BR|RB) " "" line "${line}")
    # The bold words of .BR are its odd ones, of .RB its even ones: each name in either.
    string(REGEX MATCHALL "[a-z][a-z0-9_]*" words "${line}")
    foreach(word IN LISTS words)
      if(word MATCHES "_" OR word IN_LIST members)
        list(APPEND named ${word})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES named)
  foreach(word IN LISTS named)
    if(NOT word IN_LIST members)
      string(APPEND problems "\n  JSON FIELDS names ${word}, which ${FIELDS} has not")
    endif()
  endforeach()
  foreach(member IN LISTS members)
    if(NOT member IN_LIST named)
      string(APPEND problems "\n  JSON FIELDS does not say what ${member} (${FIELDS}) holds")
    endif()
  endforeach()
endif()
if(problems)
  message(FATAL_ERROR "${TEMPLATE}:${problems}")
endif()

configure_file(${TEMPLATE} ${PAGE} @ONLY)
