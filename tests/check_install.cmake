# Installs the build into a fresh prefix and checks what a user finds there.
#   -DBUILD_DIR=<build tree> -DPREFIX=<empty or disposable folder> -DBENCH=<0|1> -DVERIFY=<0|1>
#   -DSOURCE_DIR=<source tree> -DVERSION=<project version> -DMAINTAINER=<package maintainer>
#   [-DGZIP=<gzip, when the build compresses>] [-DEMULATOR=<path>]
#   [-DSUFFIX=<the programs' file name ending, e.g. .exe>] [-DEVERY_TEST=ON: groff and man needed]
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/installed_files.cmake)

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(programs trivelox trivelox-trace)
if(VERIFY)
  list(APPEND programs trivelox-verify)
endif()
if(BENCH)
  list(APPEND programs trivelox-bench)
endif()
foreach(program IN LISTS programs)
  set(file "${PREFIX}/bin/${program}${SUFFIX}")
  if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
    message(FATAL_ERROR "not installed: bin/${program}${SUFFIX}")
  endif()
endforeach()

# The installed programs run from the prefix.
execute_process(COMMAND ${EMULATOR} "${PREFIX}/bin/trivelox-trace${SUFFIX}" --frames 0:1
                COMMAND sha256sum OUTPUT_VARIABLE digest RESULTS_VARIABLE results)
if(NOT digest MATCHES "^3b916b31f6dda6448ec2be8ad75f8666a89c85aad7564a5e68ccb692b80580d7")
  message(FATAL_ERROR "installed trivelox-trace: ${results} ${digest}")
endif()
if(BENCH)
  execute_process(COMMAND ${EMULATOR} "${PREFIX}/bin/trivelox-bench${SUFFIX}" --benchmark_list_tests
                  OUTPUT_VARIABLE listed RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT listed MATCHES "BM_triangle_pass")
    message(FATAL_ERROR "installed trivelox-bench: ${result} ${listed}")
  endif()
endif()

# The known-good digests a porter compares with, as the programs carry them.
set(installed_digests "${PREFIX}/share/trivelox/frame-digests.txt")
if(NOT EXISTS "${installed_digests}")
  message(FATAL_ERROR "not installed: share/trivelox/frame-digests.txt")
endif()
file(SHA256 "${installed_digests}" installed_sha)
file(SHA256 "${SOURCE_DIR}/data/frame-digests.txt" source_sha)
if(NOT installed_sha STREQUAL source_sha)
  message(FATAL_ERROR "share/trivelox/frame-digests.txt is not data/frame-digests.txt")
endif()

# Every page in docs/ is installed, compressed, names the common sections and renders without a
# warning where groff is at hand; man reads it as a file and finds it by name in the prefix.
set(man_dir "${PREFIX}/share/man/man1")
find_program(GROFF groff)
find_program(MAN man)
if(EVERY_TEST AND (NOT GROFF OR NOT MAN))
  message(FATAL_ERROR "groff (groff-base) or man (man-db) not found: the manual pages are not "
                      "rendered, and TRIVELOX_EVERY_TEST asks for every test")
endif()
file(GLOB source_pages RELATIVE "${SOURCE_DIR}/docs" "${SOURCE_DIR}/docs/*.1.in")
list(TRANSFORM source_pages REPLACE "\\.in$" "")
if(NOT source_pages)
  message(FATAL_ERROR "no manual page in ${SOURCE_DIR}/docs")
endif()
foreach(source_page IN LISTS source_pages)
  string(REGEX REPLACE "\\.1$" "" name "${source_page}")
  set(page "${man_dir}/${source_page}${installed_suffix}")
  # A page is installed with its program, and only then.
  if(NOT name IN_LIST programs)
    if(EXISTS "${page}")
      message(FATAL_ERROR "${source_page} is installed, but not ${name}")
    endif()
    continue()
  endif()
  read_installed_text("${page}" text)
  foreach(section NAME SYNOPSIS DESCRIPTION "EXIT STATUS")
    if(NOT text MATCHES "\n\\.SH \"?${section}\"?\n")
      message(FATAL_ERROR "${source_page} has no ${section} section")
    endif()
  endforeach()
  if(GROFF)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo_append "${text}"
                    COMMAND ${GROFF} -man -Tutf8 -ww -z
                    ERROR_VARIABLE warnings RESULTS_VARIABLE results)
    if(NOT results MATCHES "^0;0$" OR NOT warnings STREQUAL "")
      message(FATAL_ERROR "${source_page} does not render cleanly: ${results} ${warnings}")
    endif()
  endif()
  if(MAN)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env MANPAGER=cat MANWIDTH=80 ${MAN} -l "${page}"
                    OUTPUT_VARIABLE shown ERROR_VARIABLE errors RESULT_VARIABLE result)
    string(TOUPPER "${name}" title)
    if(NOT result EQUAL 0 OR NOT shown MATCHES "^${title}\\(1\\)" OR NOT shown MATCHES "\nNAME\n")
      message(FATAL_ERROR "man -l ${page}: ${result} ${errors}\n${shown}")
    endif()
  endif()
endforeach()

# trivelox.1 also tells what the benchmark prints and which tools go with it.
read_installed_text("${man_dir}/trivelox.1${installed_suffix}" text)
foreach(section OUTPUT "COMPANION TOOLS")
  if(NOT text MATCHES "\n\\.SH \"?${section}\"?\n")
    message(FATAL_ERROR "trivelox.1 has no ${section} section")
  endif()
endforeach()

# Every installed program has its page, and `man PROGRAM` finds it with the prefix's pages on
# MANPATH.
file(GLOB installed_programs RELATIVE "${PREFIX}/bin" "${PREFIX}/bin/*")
foreach(program IN LISTS installed_programs)
  if(NOT SUFFIX STREQUAL "")
    string(REGEX REPLACE "${SUFFIX}$" "" program "${program}")
  endif()
  set(page "${man_dir}/${program}.1${installed_suffix}")
  if(NOT EXISTS "${page}")
    message(FATAL_ERROR "bin/${program} has no manual page (${page})")
  endif()
  if(MAN)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env "MANPATH=${PREFIX}/share/man" ${MAN} -w
                            ${program}
                    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
    if(NOT result EQUAL 0 OR NOT found STREQUAL page)
      message(FATAL_ERROR "man -w ${program} with MANPATH=${PREFIX}/share/man: ${result} '${found}'")
    endif()
  endif()
endforeach()

# The documentation folder holds the copyright file, its terms those of LICENSE, and the
# changelog, whose latest entry is this version's, signed by the package's maintainer.
set(doc_dir "${PREFIX}/share/doc/trivelox")
file(READ "${doc_dir}/copyright" copyright)
file(READ "${SOURCE_DIR}/LICENSE" licence)
if(NOT copyright MATCHES "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")
  message(FATAL_ERROR "copyright: not in the machine-readable format\n${copyright}")
endif()
string(REGEX MATCH "\nCopyright \\(c\\) ([^\n]+)" _ "${licence}")
if(NOT copyright MATCHES "\nCopyright: ${CMAKE_MATCH_1}\n")
  message(FATAL_ERROR "copyright: holders are not LICENSE's '${CMAKE_MATCH_1}'\n${copyright}")
endif()
# The terms paragraph as a reader of the format takes it: one space off each line, "." for empty.
string(REGEX MATCH "\nLicense: Expat\n( [^\n]*\n)+$" terms "${copyright}")
string(REPLACE "\nLicense: Expat" "" terms "${terms}")
string(REPLACE "\n .\n" "\n\n" terms "${terms}")
string(REPLACE "\n " "\n" terms "${terms}")
string(REGEX REPLACE "^\n" "" terms "${terms}")
string(FIND "${licence}" "Permission is hereby granted" terms_start)
string(SUBSTRING "${licence}" ${terms_start} -1 licence_terms)
if(terms STREQUAL "" OR NOT terms STREQUAL licence_terms)
  message(FATAL_ERROR "copyright: the terms are not LICENSE's\n${copyright}")
endif()

read_installed_text("${doc_dir}/changelog${installed_suffix}" changelog)
string(FIND "${changelog}" "\n -- ${MAINTAINER}  " signature)
if(NOT changelog MATCHES "^trivelox \\(${VERSION}\\) [a-z]+; urgency=[a-z]+\n\n  \\* "
   OR signature LESS 0)
  message(FATAL_ERROR "changelog: no entry for ${VERSION} by ${MAINTAINER} on top\n${changelog}")
endif()
message(STATUS "installed into ${PREFIX}")
