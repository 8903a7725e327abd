# cmake/man_page.cmake refuses a template that would make a wrong page, saying why: a placeholder
# that names nothing or an empty value, a JSON FIELDS section that names a member the table lacks
# or leaves one of the table's out. A template with none of these becomes its page, every
# placeholder filled, the table's sections in its order.
#   cmake -DSOURCE_DIR=DIR -DWORK_DIR=DIR -P check_man_page.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/expect_refusal.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
# A table of two sections, the top level's members and one section's, which begin at places of
# two digits and of three (the page lists them in the table's order, not as their places sort as
# text).
set(fields ${WORK_DIR}/fields.json)
string(REPEAT " " 20 indent)
string(REPEAT " " 50 gap)
file(WRITE ${fields} "{\"json\": {${indent}\"\": [\"verdict\", \"first_frame\"],${gap}"
                     "\"build\": [\"compiler\"]}}")
set(top [=[.TH T 1
.SH EXIT STATUS
@STATUS_USAGE@, @STATUS_USAGE_MEANING@
.SH JSON FIELDS
@REPORT_JSON_FIELDS@
.TP
.B verdict
PASS or FAIL
]=])
set(build_member [=[.TP
.BR build " holds " compiler
]=])
set(first_frame [=[.TP
.B first_frame
the first frame that differs
]=])
set(end [=[.SH SEE ALSO
nothing
]=])

# Each case: its name, its template, the -D settings it adds ("-" for none), and what the refusal
# must say ("" where the page is made).
set(cases
  "a whole template" "${top}${first_frame}${build_member}${end}" - ""
  "a placeholder that names nothing" "${top}@NO_SUCH_FACT@\n${first_frame}${build_member}${end}" -
  "@NO_SUCH_FACT@ names nothing"
  "a placeholder of an empty value" "${top}@EMPTY_FACT@\n${first_frame}${build_member}${end}"
  "-DEMPTY_FACT=" "@EMPTY_FACT@ names nothing"
  "a member the table lacks" "${top}${first_frame}${build_member}.TP\n.B last_frame\nnone\n${end}"
  - "JSON FIELDS names last_frame, which"
  "a member of the table left out" "${top}${build_member}${end}" -
  "JSON FIELDS does not say what first_frame")
set(problems "")
list(LENGTH cases count)
math(EXPR last "${count} - 1")
foreach(index RANGE 0 ${last} 4)
  math(EXPR at "${index} + 1")
  list(GET cases ${index} name)
  list(GET cases ${at} template)
  math(EXPR at "${index} + 2")
  list(GET cases ${at} settings)
  math(EXPR at "${index} + 3")
  list(GET cases ${at} refusal)
  if(settings STREQUAL "-")
    set(settings "")
  endif()
  string(MAKE_C_IDENTIFIER "${name}" file)
  file(WRITE ${WORK_DIR}/${file}.1.in "${template}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${WORK_DIR}/${file}.1.in -DPAGE=${WORK_DIR}/${file}.1
            -DHEADER=${SOURCE_DIR}/platform/exit_status.h -DFIELDS=${fields} ${settings}
            -P ${SOURCE_DIR}/cmake/man_page.cmake
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  trivelox_expect_refusal("${name}" "${status}" "${err}" "${refusal}" problems)
  if(refusal STREQUAL "" AND status EQUAL 0)
    file(READ ${WORK_DIR}/${file}.1 page)
    if(page MATCHES "@[A-Z0-9_]+@" OR NOT page MATCHES "\n2, usage error\n"
       OR NOT page MATCHES "\nat the top level\n[^\n]*\n\\.TP\n\\.B build\n\\.BR compiler\n")
      string(APPEND problems "\n  ${name}: a page with a placeholder left or a fact missing:\n${page}")
    endif()
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "cmake/man_page.cmake:${problems}")
endif()
