# cmake/test_labels.cmake fails the configure step on a test without a label of its own, naming
# the test and saying what is wrong: a GoogleTest test of a source with no label, or with a label
# that is none of the known ones, a source with two labels for the whole file, a suite labelled
# one way in one file and another in another, a test whose name it cannot read, and a CTest test
# with no label or an unknown one. Each case is a small project of its own, configured (its
# sources are read, not built); one whose labels are all given right configures.
#   cmake -DSOURCE_DIR=DIR -DWORK_DIR=DIR -DGENERATOR=NAME -DMAKE_PROGRAM=PATH
#         -DCXX_COMPILER=PATH -P check_test_labels.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/expect_refusal.cmake)
file(REMOVE_RECURSE ${WORK_DIR})

set(labelled "// Test label: port\n\nTEST(A, B) {}\n// Test label: target\nTEST(A, C) {}\n")
set(ctest_labelled "add_test(NAME plain COMMAND true)\nset_tests_properties(plain PROPERTIES LABELS port)")
# Each case: its name, its a.cpp, its b.cpp, its CTest tests, and what the refusal must say ("":
# it configures).
set(cases
  "labels given right" "${labelled}" "// Test label: target\n\nTEST(D, E) {}\n" "${ctest_labelled}" ""
  "a test without a label" "TEST(A, B) {}\n" "" "" "A.B \\(a.cpp\\): no label"
  "an unknown label" "// Test label: portable\nTEST(A, B) {}\n" "" ""
  "A.B \\(a.cpp\\): the label 'portable', which is none of them"
  "two labels for a whole file" "// Test label: port\n// Test label: target\n\nTEST(A, B) {}\n" "" ""
  "a.cpp: 2 labels for the whole file"
  "a suite labelled two ways" "// Test label: port\n\nTEST(A, B) {}\n"
  "// Test label: target\n\nTEST(A, C) {}\n" "" "the suite A: 'port' in a.cpp, 'target' in b.cpp"
  "a name that cannot be read" "// Test label: port\nTEST(A,B) {}\n" "" ""
  "a.cpp: a test whose name this build cannot read: TEST\\(A,B\\)"
  "a CTest test without a label" "${labelled}" "" "add_test(NAME plain COMMAND true)"
  "plain: no label"
  "a CTest test with an unknown label" "${labelled}" ""
  "add_test(NAME plain COMMAND true)\nset_tests_properties(plain PROPERTIES LABELS portable)"
  "plain: the label 'portable', which is none of them")
set(problems "")
list(LENGTH cases count)
math(EXPR last "${count} - 1")
foreach(index RANGE 0 ${last} 5)
  foreach(field name a b ctest refusal)
    list(GET cases ${index} ${field})
    math(EXPR index "${index} + 1")
  endforeach()
  string(MAKE_C_IDENTIFIER "${name}" folder)
  set(project ${WORK_DIR}/${folder})
  set(sources a.cpp)
  file(WRITE ${project}/a.cpp "${a}")
  if(NOT b STREQUAL "")
    file(WRITE ${project}/b.cpp "${b}")
    list(APPEND sources b.cpp)
  endif()
  file(WRITE ${project}/CMakeLists.txt
       "cmake_minimum_required(VERSION 3.25)\nproject(labels LANGUAGES CXX)\n"
       "include(${SOURCE_DIR}/cmake/test_labels.cmake)\ninclude(GoogleTest)\nenable_testing()\n"
       "trivelox_check_test_labels()\nadd_executable(t ${sources})\n"
       "trivelox_discover_labelled_tests(t)\n${ctest}\n")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${project} -B ${project}/build -G ${GENERATOR}
            -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  trivelox_expect_refusal("${name}" "${status}" "${err}" "${refusal}" problems)
endforeach()
if(problems)
  message(FATAL_ERROR "cmake/test_labels.cmake:${problems}")
endif()
