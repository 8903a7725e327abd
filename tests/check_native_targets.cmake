# Each build for the machine it runs on that a target file says it is (a processor of its
# TRIVELOX_TARGET_NATIVE, with its TRIVELOX_TARGET_NATIVE_SETTINGS and every other setting left
# empty) finds that target file and no other, as the tests of such a build look it up
# (trivelox_check_native_claims, cmake/target.cmake); and at least one target file says so.
#   cmake -DSOURCE_DIR=DIR -P check_native_targets.cmake
cmake_minimum_required(VERSION 3.25)
include(${SOURCE_DIR}/cmake/target.cmake)
file(GLOB target_files ${SOURCE_DIR}/cmake/targets/*.cmake)
set(claims 0)
foreach(target_file IN LISTS target_files)
  get_filename_component(name ${target_file} NAME_WE)
  unset(TRIVELOX_TARGET_NATIVE)
  trivelox_read_target(${name})
  list(LENGTH TRIVELOX_TARGET_NATIVE count)
  math(EXPR claims "${claims} + ${count}")
endforeach()
if(claims EQUAL 0)
  message(FATAL_ERROR "target files and the builds they say they are:\n"
                      "  no target file says it is a build for the machine it runs on")
endif()
trivelox_check_native_claims()
