# trivelox_expect_refusal(NAME STATUS ERROR REFUSAL PROBLEMS), for the tables of cases of the CMake
# scripts' tests: a case that ran with exit status STATUS and standard error ERROR must have
# passed where REFUSAL is "", else failed saying what the regex REFUSAL matches (in ERROR with
# CMake's wrapping of its messages undone). What is wrong is appended to the variable PROBLEMS.
function(trivelox_expect_refusal name status err refusal problems_variable)
  string(REGEX REPLACE "[ \t\n]+" " " said "${err}")
  set(found "")
  if(refusal STREQUAL "")
    if(NOT status EQUAL 0)
      string(APPEND found "\n  ${name}: refused (${status}): ${err}")
    endif()
  elseif(status EQUAL 0 OR NOT said MATCHES "${refusal}")
    string(APPEND found "\n  ${name}: status ${status}, not refused with '${refusal}': ${err}")
  endif()
  set(${problems_variable} "${${problems_variable}}${found}" PARENT_SCOPE)
endfunction()
