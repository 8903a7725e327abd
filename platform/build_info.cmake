# How this copy was built, for the programs' reports and --version (platform/version.h): the
# project version, the commit when built from a git checkout (and whether the sources differ
# from it), the build type and the flags the compiler gets.
string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type_upper)
list(JOIN TRIVELOX_NUMERIC_FLAGS " " numeric_flags)
string(STRIP "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${build_type_upper}} ${numeric_flags}"
       TRIVELOX_BUILD_FLAGS)
string(REGEX REPLACE " +" " " TRIVELOX_BUILD_FLAGS "${TRIVELOX_BUILD_FLAGS}")
string(REPLACE "\"" "\\\"" TRIVELOX_BUILD_FLAGS "${TRIVELOX_BUILD_FLAGS}")
find_package(Git QUIET)
include(${CMAKE_CURRENT_LIST_DIR}/source_state.cmake)
trivelox_source_state(${PROJECT_SOURCE_DIR} TRIVELOX_GIT_COMMIT tree_modified)
if(tree_modified)
  set(TRIVELOX_TREE_MODIFIED 1)
  message(STATUS "The sources differ from commit ${TRIVELOX_GIT_COMMIT}: the programs say "
                 "\"modified\"")
else()
  set(TRIVELOX_TREE_MODIFIED 0)
endif()
# A commit or a checkout moves HEAD or the branch it names, and staging a change rewrites the
# index: the build then configures again, so the commit it reports stays the one it was built
# from. (A file edited after the configure step is seen at the next one: the release script
# always configures.)
set(git_dir ${PROJECT_SOURCE_DIR}/.git)
if(GIT_FOUND AND IS_DIRECTORY ${git_dir} AND EXISTS ${git_dir}/HEAD)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${git_dir}/HEAD)
  if(EXISTS ${git_dir}/index)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${git_dir}/index)
  endif()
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

