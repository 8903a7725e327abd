# How this copy was built, for the programs' reports and --version (platform/version.h): the
# project version, the commit when built from a git checkout, the build type and the flags the
# compiler gets.
string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type_upper)
list(JOIN TRIVELOX_NUMERIC_FLAGS " " numeric_flags)
string(STRIP "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${build_type_upper}} ${numeric_flags}"
       TRIVELOX_BUILD_FLAGS)
string(REGEX REPLACE " +" " " TRIVELOX_BUILD_FLAGS "${TRIVELOX_BUILD_FLAGS}")
string(REPLACE "\"" "\\\"" TRIVELOX_BUILD_FLAGS "${TRIVELOX_BUILD_FLAGS}")
set(TRIVELOX_GIT_COMMIT "")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} rev-parse --short=12 HEAD
                  OUTPUT_VARIABLE TRIVELOX_GIT_COMMIT OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET)
endif()
# A commit or a checkout moves HEAD or the branch it names: the build then configures again, so
# the commit it reports stays the one it was built from.
set(git_dir ${PROJECT_SOURCE_DIR}/.git)
if(GIT_FOUND AND IS_DIRECTORY ${git_dir} AND EXISTS ${git_dir}/HEAD)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${git_dir}/HEAD)
  file(STRINGS ${git_dir}/HEAD head_line LIMIT_COUNT 1)
  if(head_line MATCHES "^ref: (.+)$")
    if(EXISTS ${git_dir}/${CMAKE_MATCH_1})
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${git_dir}/${CMAKE_MATCH_1})
    elseif(EXISTS ${git_dir}/packed-refs)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${git_dir}/packed-refs)
    endif()
  endif()
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_info.h.in
               ${PROJECT_BINARY_DIR}/generated/build_info.h @ONLY)
add_library(trivelox_build_info INTERFACE)
target_include_directories(trivelox_build_info INTERFACE ${PROJECT_BINARY_DIR}/generated)

