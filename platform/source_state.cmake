# What a copy of the sources is, as git sees it: the commit it was checked out at (12 hex digits),
# and whether any tracked file differs from that commit or a file git does not ignore was added.
# Both stay empty or false outside a git checkout.
#
#   trivelox_source_state(SOURCE_DIR COMMIT_VAR MODIFIED_VAR)
function(trivelox_source_state source_dir commit_var modified_var)
  set(commit "")
  set(modified FALSE)
  find_package(Git QUIET)
  if(GIT_FOUND AND EXISTS ${source_dir}/.git)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${source_dir} rev-parse --short=12 HEAD
                    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT commit STREQUAL "")
    execute_process(COMMAND ${GIT_EXECUTABLE} --no-optional-locks -C ${source_dir} status --porcelain
                            --untracked-files=normal
                    OUTPUT_VARIABLE changes RESULT_VARIABLE result ERROR_QUIET)
    if(NOT result EQUAL 0 OR NOT changes STREQUAL "")
      set(modified TRUE)
    endif()
  endif()
  set(${commit_var} "${commit}" PARENT_SCOPE)
  set(${modified_var} ${modified} PARENT_SCOPE)
endfunction()
