# The DOS start-up's failure records (startup_failures.inc, which stub.asm includes) as nasm
# assembles them: the statuses they end with come from the one list of them
# (platform/exit_status.h), given to nasm as definitions. For the DOS programs' build and for the
# host's tests of those records (tests/).
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/exit_statuses.cmake)
set(TRIVELOX_DOS_STARTUP_DIR ${CMAKE_CURRENT_LIST_DIR})

# Sets VARIABLE to nasm's definitions of the start-up's statuses: -DSTATUS_NO_386=6 and so on.
# The header read again when it changes.
function(trivelox_dos_status_definitions variable)
  set(header ${TRIVELOX_DOS_STARTUP_DIR}/../exit_status.h)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
  trivelox_read_exit_statuses(${header})
  set(definitions "")
  foreach(name no_386 no_fpu held no_memory exception)
    if(NOT DEFINED TRIVELOX_EXIT_STATUS_${name})
      message(FATAL_ERROR "platform/exit_status.h has no status_${name}")
    endif()
    string(TOUPPER ${name} upper)
    list(APPEND definitions -DSTATUS_${upper}=${TRIVELOX_EXIT_STATUS_${name}})
  endforeach()
  set(${variable} ${definitions} PARENT_SCOPE)
endfunction()
