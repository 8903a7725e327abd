# DOS on a 386 or better with an FPU: MZ executables (TRIVELOX.EXE, TVTRACE.EXE) whose real-mode
# start-up (platform/dos/stub.asm) enters 32-bit protected mode and runs the program's flat image,
# built as freestanding i386 code for the x87 by Debian's i686 GCC and linked with the mathematics
# of musl's static C library; the programs and tests run under DOSBox, headless
# (cmake/dosbox-run.sh), TVTRACE.EXE's trace under Debian's i386 DOSBox too, whose x87 is the
# host's own (cmake/dosbox-i386.sh unpacks it; .ci/run does), and under DOSBox-X's EMM386, through
# VCPI (tests/dos/dosbox-x/run.mjs, DOSBox-X built to WebAssembly, under Node). A target file: see
# cmake/target.cmake.
set(TRIVELOX_TARGET_DESCRIPTION "DOS on a 386 or better with an FPU, x87 arithmetic (runs under DOSBox)")
set(TRIVELOX_TARGET_PACKAGES g++-i686-linux-gnu musl-dev:i386 nasm dosbox nodejs)
# The DOSBox-X tests' emulator: the emulators package (GPL-2.0: a test tool, in no download).
set(TRIVELOX_TARGET_NPM tests/dos/dosbox-x)
# No C++ library (nothing hosted runs on DOS): no verifier and no bench.
set(TRIVELOX_TARGET_WITHOUT trivelox-verify trivelox-bench)
set(TRIVELOX_TARGET_REPORT_ARCHITECTURE "i386, x87 arithmetic")
# The download made of it (packaging/release): trivelox-VERSION-dos.zip.
set(TRIVELOX_RELEASE_DOS ON)

include(${CMAKE_CURRENT_LIST_DIR}/../x86-code.cmake)
trivelox_x86_code(x87)

if(TRIVELOX_TARGET_QUERY)
  return()
endif()
get_filename_component(trivelox_cmake_dir ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(TRIVELOX_X86_MATH x87 CACHE STRING "x86 arithmetic" FORCE)
set(TRIVELOX_DOS ON CACHE BOOL "The DOS programs")
set(CMAKE_CROSSCOMPILING_EMULATOR ${trivelox_cmake_dir}/dosbox-run.sh)
