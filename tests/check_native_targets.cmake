# Each build for the machine it runs on that a target file says it is (a processor of its
# TRIVELOX_TARGET_NATIVE, with its TRIVELOX_TARGET_NATIVE_SETTINGS and every other setting left
# empty) finds that target file and no other, as the tests of such a build look it up.
#   cmake -DSOURCE_DIR=DIR -P check_native_targets.cmake
cmake_minimum_required(VERSION 3.25)
include(${SOURCE_DIR}/cmake/target.cmake)

# Each build NAME says it is, looked up: what fails, added to `failures`, and how many, to
# `checked`, in the caller.
function(check_native_builds name)
  trivelox_read_target(${name})
  set(processors ${TRIVELOX_TARGET_NATIVE})
  set(settings "${TRIVELOX_TARGET_NATIVE_SETTINGS}")
  foreach(setting IN LISTS settings)
    trivelox_split_native_setting("${setting}" variable value)
    set(${variable} "${value}")
  endforeach()
  foreach(CMAKE_SYSTEM_PROCESSOR IN LISTS processors)
    trivelox_read_native_target()
    math(EXPR checked "${checked} + 1")
    if(NOT trivelox_native_targets STREQUAL name)
      string(APPEND failures "\n  ${CMAKE_SYSTEM_PROCESSOR} with "
             "'${settings}': ${name} says it is this build, and it finds "
             "'${trivelox_native_targets}'")
    endif()
  endforeach()
  set(failures "${failures}" PARENT_SCOPE)
  set(checked ${checked} PARENT_SCOPE)
endfunction()

file(GLOB target_files ${SOURCE_DIR}/cmake/targets/*.cmake)
set(failures "")
set(checked 0)
foreach(target_file IN LISTS target_files)
  get_filename_component(name ${target_file} NAME_WE)
  check_native_builds(${name})
endforeach()
if(checked EQUAL 0)
  string(APPEND failures "\n  no target file says it is a build for the machine it runs on")
endif()
if(failures)
  message(FATAL_ERROR "target files and the builds they say they are:${failures}")
endif()
message(STATUS "${checked} builds for the machine they run on, each finding its own target file")
