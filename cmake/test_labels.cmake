# Every test has one of two labels, for where it can fail:
#   target  what the processor and its toolchain decide: the workload's bits and digests, the
#           machine code, the start-up setting, the exact byte stream, the verifier's whole work
#           (once), the install and the package;
#   port    what the host layer and the code above it decide, the same on every processor of a
#           port: the host's own tests, the programs' I/O, statuses and command lines, the
#           reports, --against, progress, the bench's command line and the driver's timing.
# A target whose port runs natively elsewhere (the emulated Linux targets: the POSIX port) tests
# the `target` label alone (its test preset says so); every other preset tests both.
#
# A test's label is given where the test is: a CTest test's on the set_tests_properties line (or
# in the function) that follows its add_test; a GoogleTest test's in its source, read here at
# the configure step (trivelox_discover_labelled_tests). A test without one, or with another
# label, fails the configure step, naming the test.
set(TRIVELOX_TEST_LABELS port target)

# Fails the configure step where there are PROBLEMS ("\n  TEST: what is wrong" each) with the
# labels of the tests of WHAT, saying HOW a test there gives its label.
function(trivelox_fail_on_labels what how problems)
  if(problems)
    string(REPLACE ";" ", " known "${TRIVELOX_TEST_LABELS}")
    message(FATAL_ERROR "Tests of ${what} without a label of their own, one of ${known} (${how}):"
                        "${problems}")
  endif()
endfunction()

# The CTest tests of the calling directory, at its end: each has labels, all of them known.
# Every directory that adds tests calls trivelox_check_test_labels() once, anywhere in it; the
# top-level directory makes sure that each one did.
function(trivelox_check_test_labels)
  set_property(GLOBAL APPEND PROPERTY TRIVELOX_LABEL_CHECKED_DIRECTORIES
               ${CMAKE_CURRENT_SOURCE_DIR})
  cmake_language(DEFER CALL trivelox_check_directory_test_labels)
endfunction()
function(trivelox_check_directory_test_labels)
  get_directory_property(tests TESTS)
  set(problems "")
  foreach(test IN LISTS tests)
    get_test_property(${test} LABELS labels)
    if(NOT labels)
      string(APPEND problems "\n  ${test}: no label")
      continue()
    endif()
    foreach(label IN LISTS labels)
      if(NOT label IN_LIST TRIVELOX_TEST_LABELS)
        string(APPEND problems "\n  ${test}: the label '${label}', which is none of them")
      endif()
    endforeach()
  endforeach()
  trivelox_fail_on_labels(${CMAKE_CURRENT_SOURCE_DIR}
    "set_tests_properties(TEST PROPERTIES LABELS ...) beside its add_test" "${problems}")
endfunction()

# Every directory below DIRECTORY that has tests called trivelox_check_test_labels(). For the
# end of the top-level directory, when every other has been read.
function(trivelox_check_label_checks directory)
  get_property(checked GLOBAL PROPERTY TRIVELOX_LABEL_CHECKED_DIRECTORIES)
  get_directory_property(tests DIRECTORY ${directory} TESTS)
  if(tests AND NOT directory IN_LIST checked)
    list(JOIN tests ", " tests)
    message(FATAL_ERROR "${directory} adds tests (${tests}) without checking their labels: "
                        "call trivelox_check_test_labels() there")
  endif()
  get_directory_property(subdirectories DIRECTORY ${directory} SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    trivelox_check_label_checks(${subdirectory})
  endforeach()
endfunction()

# trivelox_discover_labelled_tests(TARGET [gtest_discover_tests options...] [PROPERTIES ...]):
# gtest_discover_tests for the tests of TARGET, each with the label its source gives it.
#
# A source with tests gives the label of all of them on a line of its own:
#   // Test label: port (what the tests are about)
# and a test whose label is another on the line right above its TEST, TEST_F or TEST_P line, in
# the same form. A source whose test has neither fails the configure step, naming the test. A
# test suite takes its file's label: its tests in another file that gives another label each
# give their own.
function(trivelox_discover_labelled_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PROPERTIES")
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(marker "\n// Test label: ([a-z]+)")
  set(test_line "\n[ \t]*(TEST|TEST_F|TEST_P)\\(([A-Za-z0-9_]+), ([A-Za-z0-9_]+)\\)")
  set(problems "")
  set(tests "")  # "FILE,KIND,SUITE,NAME,LABEL" for each test
  set(suites "")
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir})
    cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE file)
    file(READ ${source} text)
    string(REPLACE ";" "," text "\n${text}")  # lines, not lists
    string(REGEX MATCHALL "\n[ \t]*(TYPED_TEST|TYPED_TEST_P|GTEST_TEST|TEST|TEST_F|TEST_P)\\([^\n]*"
         macros "${text}")
    if(NOT macros)
      continue()
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    # The labels right above a test, then the file's own (what is left).
    string(REGEX MATCHALL "${marker}[^\n]*${test_line}" own_labels "${text}")
    string(REGEX REPLACE "${marker}[^\n]*(${test_line})" "\\2" text "${text}")
    string(REGEX MATCHALL "${marker}" file_labels "${text}")
    list(TRANSFORM file_labels REPLACE "${marker}" "\\1")
    list(LENGTH file_labels count)
    if(count GREATER 1)
      string(APPEND problems "\n  ${file}: ${count} labels for the whole file (${file_labels})")
    endif()
    string(REGEX MATCHALL "${test_line}" file_tests "${text}")
    foreach(macro IN LISTS macros)
      if(NOT macro MATCHES "^${test_line}")
        string(STRIP "${macro}" macro)
        string(APPEND problems "\n  ${file}: a test whose name this build cannot read: ${macro}")
      endif()
    endforeach()
    foreach(test IN LISTS file_tests)
      string(REGEX MATCH "^${test_line}" _ "${test}")
      set(key "${CMAKE_MATCH_1},${CMAKE_MATCH_2},${CMAKE_MATCH_3}")
      set(test_name "${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
      set(label "${file_labels}")
      foreach(own IN LISTS own_labels)
        string(REGEX MATCH "^${marker}[^\n]*${test_line}$" _ "${own}")
        if("${CMAKE_MATCH_2},${CMAKE_MATCH_3},${CMAKE_MATCH_4}" STREQUAL key)
          set(label ${CMAKE_MATCH_1})
        endif()
      endforeach()
      if(label STREQUAL "")
        string(APPEND problems "\n  ${test_name} (${file}): no label")
      elseif(NOT label IN_LIST TRIVELOX_TEST_LABELS)
        string(APPEND problems "\n  ${test_name} (${file}): the label '${label}', which is none "
                               "of them")
      else()
        list(APPEND tests "${file},${key},${label}")
      endif()
    endforeach()
    # A suite takes the label of the file that gives one for all its tests.
    if(file_labels AND NOT problems)
      foreach(test IN LISTS file_tests)
        string(REGEX MATCH "^${test_line}" _ "${test}")
        set(suite ${CMAKE_MATCH_2})
        if(DEFINED suite_label_${suite} AND NOT suite_label_${suite} STREQUAL file_labels)
          string(APPEND problems "\n  the suite ${suite}: '${suite_label_${suite}}' in "
                                 "${suite_file_${suite}}, '${file_labels}' in ${file} (a "
                                 "label above each test of one of them)")
        endif()
        set(suite_label_${suite} ${file_labels})
        set(suite_file_${suite} ${file})
        set(suite_kind_${suite} ${CMAKE_MATCH_1})
        list(APPEND suites ${suite})
      endforeach()
    endif()
  endforeach()
  trivelox_fail_on_labels(${target}
    "a line \"// Test label: LABEL\" above the test, or one for the whole file" "${problems}")

  # Each label's filter: its suites, and the tests that give it, less its suites' tests that
  # give another.
  list(REMOVE_DUPLICATES suites)
  foreach(label IN LISTS TRIVELOX_TEST_LABELS)
    set(positive_${label} "")
    set(negative_${label} "")
  endforeach()
  foreach(suite IN LISTS suites)
    if(suite_kind_${suite} STREQUAL "TEST_P")
      list(APPEND positive_${suite_label_${suite}} "*/${suite}.*")
    else()
      list(APPEND positive_${suite_label_${suite}} "${suite}.*")
    endif()
  endforeach()
  foreach(test IN LISTS tests)
    string(REPLACE "," ";" test "${test}")
    list(GET test 1 kind)
    list(GET test 2 suite)
    list(GET test 3 name)
    list(GET test 4 label)
    if(DEFINED suite_label_${suite} AND suite_label_${suite} STREQUAL label)
      continue()
    endif()
    if(kind STREQUAL "TEST_P")
      set(pattern "*/${suite}.${name}/*")
    else()
      set(pattern "${suite}.${name}")
    endif()
    list(APPEND positive_${label} ${pattern})
    if(DEFINED suite_label_${suite})
      list(APPEND negative_${suite_label_${suite}} ${pattern})
    endif()
  endforeach()
  foreach(label IN LISTS TRIVELOX_TEST_LABELS)
    if(NOT positive_${label})
      continue()
    endif()
    list(JOIN positive_${label} ":" filter)
    if(negative_${label})
      list(JOIN negative_${label} ":" negative)
      string(APPEND filter "-${negative}")
    endif()
    gtest_discover_tests(${target} ${arg_UNPARSED_ARGUMENTS} TEST_FILTER "${filter}"
                         PROPERTIES ${arg_PROPERTIES} LABELS ${label})
  endforeach()
endfunction()
