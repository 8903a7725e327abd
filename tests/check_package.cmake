# Builds the Debian package of a build tree with CPack and checks it with lintian.
#   -DBUILD_DIR=<build tree> -DOUT=<disposable folder> -DCPACK=<cpack> -DLINTIAN=<lintian>
# Every error and warning lintian reports fails the check, the maintainer placeholder's included
# (lintian 2.116 reports none for its .invalid address; its informational tags are not checked).
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND ${CPACK} --config "${BUILD_DIR}/CPackConfig.cmake" -G DEB -B "${OUT}"
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
file(GLOB packages "${OUT}/*.deb")
list(LENGTH packages package_count)
if(NOT result EQUAL 0 OR NOT package_count EQUAL 1)
  message(FATAL_ERROR "cpack -G DEB: ${result}, packages '${packages}'\n${output}")
endif()

execute_process(COMMAND ${LINTIAN} --fail-on none --tag-display-limit 0 ${packages}
                OUTPUT_VARIABLE report ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "lintian failed: ${result}\n${errors}")
endif()
string(REGEX MATCHALL "(^|\n)[EW]: [^\n]*" tags "${report}")
set(refused "")
foreach(tag IN LISTS tags)
  string(STRIP "${tag}" tag)
  string(APPEND refused "\n  ${tag}")
endforeach()
if(NOT refused STREQUAL "")
  message(FATAL_ERROR "lintian on ${packages}:${refused}")
endif()
message(STATUS "lintian accepts ${packages}")
