# A target file, cmake/targets/NAME.cmake, holds what one target is: its toolchain and emulator,
# the machine code of its arithmetic, the packages CI installs for it and the downloads made of
# it. Its preset NAME (cmake/target-presets.json, made from the target files) takes it as its
# toolchain file; CI builds every target that has one. It sets, in this order:
#
#   TRIVELOX_TARGET_DESCRIPTION  what its presets call it: "64-bit ARM (cross-built, runs under
#                              qemu-aarch64)"
#   TRIVELOX_TARGET_PRESET     the preset that builds it: NAME, unless it is the build machine's
#                              own processor, which the preset default builds with no toolchain
#   TRIVELOX_TARGET_NATIVE     the processors, as CMAKE_SYSTEM_PROCESSOR names them, of the
#                              machines whose build for themselves (no toolchain file: the preset
#                              default, a plain `cmake -B build`) is this target, and
#                              TRIVELOX_TARGET_NATIVE_SETTINGS what that build's settings must be
#                              besides, as NAME=VALUE: "TRIVELOX_X86_MATH=x87". Such a build's
#                              tests take its machine code, architecture line and release names
#                              from the one target file that is it (trivelox_read_native_target)
#   TRIVELOX_TARGET_PACKAGES   the Debian packages that build and run it on an x86-64 Debian host
#                              (PACKAGE:ARCH for a foreign architecture's, which CI adds)
#   TRIVELOX_TARGET_EMULATOR   the qemu-user program that runs its Linux programs on that host;
#                              unset where they run there natively. Its test preset then runs
#                              the tests labelled target only
#   TRIVELOX_TARGET_WINE       ON where its programs run under Wine (CI gives them a Wine prefix)
#   TRIVELOX_TARGET_NPM        a folder whose package-lock.json pins npm packages its tests use
#                              (CI runs npm ci there)
#   TRIVELOX_TARGET_WITHOUT    the programs it has no library for and does not build (CI fails a
#                              target that lacks any other; no download holds them)
#   TRIVELOX_TARGET_STATIC     ON where its programs link statically already
#   TRIVELOX_TARGET_REPORT_ARCHITECTURE  the architecture line its reports print, without the
#                              fused multiply-add remark: "aarch64, FP/SIMD arithmetic". The
#                              tests hold the reports to it, apart from platform/processor.h
#   TRIVELOX_RELEASE_LINUX     its architecture as `uname -m` names it, where packaging/release
#                              makes its static programs trivelox-VERSION-linux-ARCH.tar.gz
#   TRIVELOX_RELEASE_DEBIAN    its Debian architecture, where the release makes its package
#                              trivelox_VERSION_ARCH.deb
#   TRIVELOX_RELEASE_ELF_MACHINE  the Machine that `readelf -h` gives for its Linux programs
#   TRIVELOX_RELEASE_WINDOWS   its architecture, where the release makes its Windows programs
#                              trivelox-VERSION-windows-ARCH.zip, and TRIVELOX_RELEASE_PE_FORMAT,
#                              the file format objdump gives for them
#   TRIVELOX_RELEASE_PAGE      ON where its build makes the browser page, trivelox-VERSION.html
#   TRIVELOX_RELEASE_DOS       ON where its build makes the DOS programs, trivelox-VERSION-dos.zip
#   TRIVELOX_CODE_<CLASS>      a regex for each class of instruction that tests/CMakeLists.txt has
#                              the machine-code check count (MUL, ADD, SUB, DIV, SINGLE: see
#                              tests/check_code.py), and TRIVELOX_CODE_FORBIDDEN
#
# then returns when TRIVELOX_TARGET_QUERY is set, and only then sets up the toolchain (the
# compilers, the target's libraries, the emulator).
#
# Run as a script, this prints what a target file says, one "KEY VALUE" line for each of its
# settings above but the native build's and the machine code (packages, preset, emulator, wine,
# npm, without, static, linux, debian, elf-machine, windows, pe-format, page, dos; lists joined by
# spaces), writes the presets of every target file, or fails where two target files say they are
# one build for the machine it runs on (cmake/targets.sh refuses such a tree):
#
#   cmake -DTARGET=NAME -P cmake/target.cmake
#   cmake -DPRESETS=cmake/target-presets.json -P cmake/target.cmake
#   cmake -DNATIVE_CLAIMS=ON -P cmake/target.cmake
#
# The tests hold the presets file to the target files (presets.current):
#
#   cmake -DPRESETS_MADE=FILE -P cmake/target.cmake
set(trivelox_cmake_dir ${CMAKE_CURRENT_LIST_DIR})
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_policy(VERSION 3.25)  # run as a script: the functions below are this version's
endif()
set(trivelox_target_keys
    packages PACKAGES preset PRESET description DESCRIPTION emulator EMULATOR wine WINE npm NPM
    without WITHOUT static STATIC)
set(trivelox_release_keys
    linux LINUX debian DEBIAN elf-machine ELF_MACHINE windows WINDOWS pe-format PE_FORMAT page PAGE dos DOS)

# What cmake/targets/NAME.cmake says, as TRIVELOX_TARGET_* and TRIVELOX_RELEASE_* in the caller.
macro(trivelox_read_target name)
  set(TRIVELOX_TARGET_QUERY ON)
  set(TRIVELOX_TARGET_PRESET ${name})
  include(${trivelox_cmake_dir}/targets/${name}.cmake)
endmacro()

# One of TRIVELOX_TARGET_NATIVE_SETTINGS, NAME=VALUE, as its name and its value in the caller.
function(trivelox_split_native_setting setting name value)
  string(REGEX MATCH "^([A-Za-z0-9_]+)=(.*)$" setting "${setting}")
  set(${name} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  set(${value} "${CMAKE_MATCH_2}" PARENT_SCOPE)
endfunction()

# Whether cmake/targets/NAME.cmake is the build of the machine it runs on, as `result`: it names
# CMAKE_SYSTEM_PROCESSOR in TRIVELOX_TARGET_NATIVE, and the build has each of its
# TRIVELOX_TARGET_NATIVE_SETTINGS.
function(trivelox_target_is_native name result)
  unset(TRIVELOX_TARGET_NATIVE)
  unset(TRIVELOX_TARGET_NATIVE_SETTINGS)
  trivelox_read_target(${name})
  set(native FALSE)
  if(CMAKE_SYSTEM_PROCESSOR IN_LIST TRIVELOX_TARGET_NATIVE)
    set(native TRUE)
    foreach(setting IN LISTS TRIVELOX_TARGET_NATIVE_SETTINGS)
      trivelox_split_native_setting("${setting}" variable value)
      if(NOT "${${variable}}" STREQUAL "${value}")
        set(native FALSE)
      endif()
    endforeach()
  endif()
  set(${result} ${native} PARENT_SCOPE)
endfunction()

# What the target file of a build for the machine it runs on says, as trivelox_read_target gives
# it, where one target file is that build; none is read where none is (a processor without one).
macro(trivelox_read_native_target)
  file(GLOB trivelox_target_files ${trivelox_cmake_dir}/targets/*.cmake)
  list(SORT trivelox_target_files)
  set(trivelox_native_targets "")
  foreach(trivelox_target_file IN LISTS trivelox_target_files)
    get_filename_component(trivelox_target_name ${trivelox_target_file} NAME_WE)
    trivelox_target_is_native(${trivelox_target_name} trivelox_native)
    if(trivelox_native)
      list(APPEND trivelox_native_targets ${trivelox_target_name})
    endif()
  endforeach()
  list(LENGTH trivelox_native_targets trivelox_native)
  if(trivelox_native GREATER 1)
    list(JOIN trivelox_native_targets ", " trivelox_native_targets)
    message(FATAL_ERROR "the target files ${trivelox_native_targets} are each this build "
                        "(${CMAKE_SYSTEM_PROCESSOR}): their TRIVELOX_TARGET_NATIVE and "
                        "TRIVELOX_TARGET_NATIVE_SETTINGS must tell them apart")
  elseif(trivelox_native EQUAL 1)
    trivelox_read_target(${trivelox_native_targets})
    unset(TRIVELOX_TARGET_QUERY)
  endif()
endmacro()

# Each build for the machine it runs on that a target file says it is (a processor of its
# TRIVELOX_TARGET_NATIVE, with its TRIVELOX_TARGET_NATIVE_SETTINGS and every other setting left
# empty) finds that target file and no other, as such a build looks it up: fails naming the
# files that claim one build, or a file whose build finds another; else prints how many builds.
function(trivelox_check_native_claims)
  file(GLOB target_files ${trivelox_cmake_dir}/targets/*.cmake)
  list(SORT target_files)
  set(failures "")
  set(checked 0)
  foreach(target_file IN LISTS target_files)
    get_filename_component(name ${target_file} NAME_WE)
    unset(TRIVELOX_TARGET_NATIVE)
    unset(TRIVELOX_TARGET_NATIVE_SETTINGS)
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
        string(APPEND failures "\n  ${CMAKE_SYSTEM_PROCESSOR} with '${settings}': ${name} says "
               "it is this build, and it finds '${trivelox_native_targets}'")
      endif()
    endforeach()
    foreach(setting IN LISTS settings)
      trivelox_split_native_setting("${setting}" variable value)
      unset(${variable})
    endforeach()
  endforeach()
  if(failures)
    message(FATAL_ERROR "target files and the builds they say they are:${failures}")
  endif()
  message(STATUS "${checked} builds for the machine they run on, each finding its own target file")
endfunction()

function(trivelox_print_target name)
  trivelox_read_target(${name})
  set(text "")
  foreach(prefix TARGET RELEASE)
    string(TOLOWER ${prefix} kind)
    set(keys ${trivelox_${kind}_keys})
    while(keys)
      list(POP_FRONT keys key variable)
      if(DEFINED TRIVELOX_${prefix}_${variable} AND NOT "${TRIVELOX_${prefix}_${variable}}" STREQUAL "")
        set(value "${TRIVELOX_${prefix}_${variable}}")
        if(NOT variable STREQUAL "DESCRIPTION")
          list(JOIN value " " value)
        endif()
        string(APPEND text "${key} ${value}\n")
      endif()
    endwhile()
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo_append "${text}")
endfunction()

# One target's presets, added to the caller's lists configure, build, test and workflow: its
# configure and build presets, its test preset (of the tests labelled target, where an emulator
# runs them) and the workflow of the three, each named after the target.
function(trivelox_target_presets name)
  trivelox_read_target(${name})
  if(NOT TRIVELOX_TARGET_PRESET STREQUAL name)
    return()
  endif()
  set(tests base)
  if(TRIVELOX_TARGET_EMULATOR)
    set(tests emulated)
  endif()
  string(REPLACE "\"" "\\\"" description "${TRIVELOX_TARGET_DESCRIPTION}")
  foreach(part configure build test workflow)
    if(NOT "${${part}}" STREQUAL "")
      string(APPEND ${part} ",\n")
    endif()
  endforeach()
  string(APPEND configure "    {\n      \"name\": \"${name}\",\n      \"inherits\": \"target\",\n"
         "      \"displayName\": \"${description}\"\n    }")
  string(APPEND build
         "    {\n      \"name\": \"${name}\",\n      \"configurePreset\": \"${name}\"\n    }")
  string(APPEND test "    {\n      \"name\": \"${name}\",\n      \"inherits\": \"${tests}\",\n"
         "      \"configurePreset\": \"${name}\"\n    }")
  string(APPEND workflow "    {\n      \"name\": \"${name}\",\n      \"steps\": [\n"
         "        {\"type\": \"configure\", \"name\": \"${name}\"},\n"
         "        {\"type\": \"build\", \"name\": \"${name}\"},\n"
         "        {\"type\": \"test\", \"name\": \"${name}\"}\n      ]\n    }")
  foreach(part configure build test workflow)
    set(${part} "${${part}}" PARENT_SCOPE)
  endforeach()
endfunction()

# The presets of every target file, in the order of their names, written to `file`.
function(trivelox_write_presets file)
  file(GLOB target_files ${trivelox_cmake_dir}/targets/*.cmake)
  list(SORT target_files)
  set(configure "")
  set(build "")
  set(test "")
  set(workflow "")
  foreach(target_file IN LISTS target_files)
    get_filename_component(name ${target_file} NAME_WE)
    trivelox_target_presets(${name})
  endforeach()
  file(WRITE ${file}
       "{\n  \"version\": 6,\n"
       "  \"vendor\": {\"trivelox\": \"made from cmake/targets/*.cmake by: cmake -DPRESETS=cmake/target-presets.json -P cmake/target.cmake\"},\n"
       "  \"include\": [\"presets.json\"],\n"
       "  \"configurePresets\": [\n${configure}\n  ],\n"
       "  \"buildPresets\": [\n${build}\n  ],\n"
       "  \"testPresets\": [\n${test}\n  ],\n"
       "  \"workflowPresets\": [\n${workflow}\n  ]\n}\n")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(DEFINED PRESETS)
    trivelox_write_presets(${PRESETS})
  elseif(NATIVE_CLAIMS)
    trivelox_check_native_claims()
  elseif(DEFINED PRESETS_MADE)
    # The tests: the presets the target files make now, in PRESETS_MADE, are the tree's.
    trivelox_write_presets(${PRESETS_MADE})
    file(READ ${PRESETS_MADE} made)
    file(READ ${trivelox_cmake_dir}/target-presets.json kept)
    if(NOT made STREQUAL kept)
      message(FATAL_ERROR "cmake/target-presets.json is not what the target files make: "
                          "cmake -DPRESETS=cmake/target-presets.json -P cmake/target.cmake")
    endif()
  else()
    trivelox_print_target(${TARGET})
  endif()
endif()
