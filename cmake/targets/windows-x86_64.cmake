# 64-bit Windows, with Debian's MinGW-w64 cross compiler. The programs and tests run under Wine,
# in a Wine prefix of their own (TRIVELOX_TARGET_WINE). A target file: see cmake/target.cmake.
set(TRIVELOX_TARGET_DESCRIPTION "64-bit Windows (MinGW-w64 cross build, runs under Wine)")
set(TRIVELOX_TARGET_PACKAGES g++-mingw-w64-x86-64 wine64 googletest)
set(TRIVELOX_TARGET_WINE ON)
# No Google Benchmark for MinGW in Debian.
set(TRIVELOX_TARGET_WITHOUT trivelox-bench)
set(TRIVELOX_TARGET_REPORT_ARCHITECTURE "x86-64, SSE2 arithmetic")
# The downloads made of it (packaging/release).
set(TRIVELOX_RELEASE_WINDOWS x86_64)
set(TRIVELOX_RELEASE_PE_FORMAT pei-x86-64)

include(${CMAKE_CURRENT_LIST_DIR}/../x86-code.cmake)
trivelox_x86_code(sse2)

if(TRIVELOX_TARGET_QUERY)
  return()
endif()
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
# The posix thread model: GoogleTest needs std::mutex and std::condition_variable, which GCC 12's
# libstdc++ has for MinGW only on top of winpthreads (linked in, like libstdc++: see below). The
# programs themselves run one thread.
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)  # GoogleTest's project enables C too
# Headers, libraries and packages of the target only; programs (Wine, sha256sum) of the host.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# libgcc, libstdc++ and winpthreads linked in: each .exe needs only the system's own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# The tests run under Wine, through a script that also keeps one Wine server for the whole run.
# Wine must be there: Debian's wine64 (its loader is /usr/lib/wine/wine64) or wine.
find_program(TRIVELOX_WINE NAMES wine64 wine HINTS /usr/lib/wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../wine-run.sh)
