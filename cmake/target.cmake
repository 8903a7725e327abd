# A target file, cmake/targets/NAME.cmake, holds what one cross target is: its toolchain and
# emulator, the machine code of its arithmetic and the packages CI installs for it. The preset
# NAME (cmake/targets/NAME.json) takes it as its toolchain file; CI builds every target that has
# one. It sets, in this order:
#
#   TRIVELOX_TARGET_PACKAGES   the Debian packages that build and run it on an x86-64 Debian host
#                              (PACKAGE:ARCH for a foreign architecture's, which CI adds)
#   TRIVELOX_TARGET_WINE       ON where its programs run under Wine (CI gives them a Wine prefix)
#   TRIVELOX_TARGET_NPM        a folder whose package-lock.json pins npm packages its tests use
#                              (CI runs npm ci there)
#   TRIVELOX_TARGET_WITHOUT    the programs it has no library for and does not build (CI fails a
#                              target that lacks any other)
#   TRIVELOX_TARGET_REPORT_ARCHITECTURE  the architecture line its reports print, without the
#                              fused multiply-add remark: "aarch64, FP/SIMD arithmetic". The
#                              tests hold the reports to it, apart from platform/processor.h
#   TRIVELOX_CODE_<CLASS>      a regex for each class of instruction that tests/CMakeLists.txt has
#                              the machine-code check count (MUL, ADD, SUB, DIV, SINGLE: see
#                              tests/check_machine_code.cmake), and TRIVELOX_CODE_FORBIDDEN
#
# then returns when TRIVELOX_TARGET_QUERY is set, and only then sets up the toolchain (the
# compilers, the target's libraries, the emulator).
#
# Run as a script, this prints a target's packages on one line, then "wine" on a line of its own
# where its programs run under Wine, "npm FOLDER" where its tests need npm packages, and
# "without PROGRAM..." where it builds without some programs:
#
#   cmake -DTARGET=NAME -P cmake/target.cmake
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  set(TRIVELOX_TARGET_QUERY ON)
  include(${CMAKE_CURRENT_LIST_DIR}/targets/${TARGET}.cmake)
  list(JOIN TRIVELOX_TARGET_PACKAGES " " packages)
  if(TRIVELOX_TARGET_WINE)
    string(APPEND packages "\nwine")
  endif()
  if(TRIVELOX_TARGET_NPM)
    string(APPEND packages "\nnpm ${TRIVELOX_TARGET_NPM}")
  endif()
  if(TRIVELOX_TARGET_WITHOUT)
    list(JOIN TRIVELOX_TARGET_WITHOUT " " without)
    string(APPEND packages "\nwithout ${without}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${packages}")
endif()
