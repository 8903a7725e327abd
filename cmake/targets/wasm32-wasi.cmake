# WebAssembly (wasm32), WASI preview 1 commands, built by Debian's Clang 14 and lld against
# Debian's wasi-libc and its wasm32 libc++; the programs and tests run under Node's WASI
# (cmake/wasi-run.mjs), the page (web/) in Debian's Chromium, Firefox ESR and WebKitGTK (its
# MiniBrowser, through WebKitWebDriver on xvfb-run's display). A target file: see
# cmake/target.cmake.
#
# Debian's wasm32 C++ library has no exception runtime, so nothing is built with exceptions;
# GoogleTest, built from Debian's sources, is told so, and that WASI has no threads and no
# stream redirection; it takes signal() and clock() from wasi-libc's emulations.
# (llvm-14 for llvm-ar-14 and llvm-ranlib-14.)
set(TRIVELOX_TARGET_DESCRIPTION "WebAssembly, WASI preview 1 (Clang 14; runs under Node's WASI, the page in headless Chromium; GoogleTest from source)")
set(TRIVELOX_TARGET_PACKAGES clang-14 lld-14 llvm-14 wasi-libc libc++-14-dev-wasm32
    libc++abi-14-dev-wasm32 libclang-rt-14-dev-wasm32 googletest nodejs wabt chromium firefox-esr
    webkit2gtk-driver xvfb xauth)
# The page's test driver: puppeteer-core, which drives the Chromium and Firefox on PATH and
# downloads no browser of its own.
set(TRIVELOX_TARGET_NPM tests/browser)
# WASI has no SHA-256 library (the page verifies) and Google Benchmark has no WASI build.
set(TRIVELOX_TARGET_WITHOUT trivelox-verify trivelox-bench)
set(TRIVELOX_TARGET_REPORT_ARCHITECTURE "wasm32, WebAssembly arithmetic")
# The downloads made of it (packaging/release).
set(TRIVELOX_RELEASE_PAGE ON)

# The machine code is WebAssembly, read as text by wabt's wasm2wat (tests/check_code.py):
# one instruction a line, loops as structured blocks. Its only fused multiply-add is a SIMD
# instruction, and no SIMD instruction may appear at all.
set(TRIVELOX_CODE_WAT ON)
set(TRIVELOX_CODE_MUL "f64\\.mul")
set(TRIVELOX_CODE_ADD "f64\\.add")
set(TRIVELOX_CODE_SUB "f64\\.sub")
set(TRIVELOX_CODE_DIV "f64\\.div")
set(TRIVELOX_CODE_SINGLE "f32\\.(add|sub|mul|div|sqrt)")
set(TRIVELOX_CODE_FORBIDDEN "(v128|[if](8|16|32|64)x[0-9]+)\\.")
# A function's locals are WebAssembly locals, not memory: every store is to memory (a local whose
# address is taken lives in memory too, which this loop has none of).
set(TRIVELOX_CODE_STORE "4=(f32|i32)\\.store" "8=(f64|i64)\\.store")

if(TRIVELOX_TARGET_QUERY)
  return()
endif()
get_filename_component(trivelox_cmake_dir ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
list(APPEND CMAKE_MODULE_PATH ${trivelox_cmake_dir})  # Platform/WASI.cmake

set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER clang-14)  # GoogleTest's project enables C too
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_AR llvm-ar-14 CACHE FILEPATH "")
set(CMAKE_RANLIB llvm-ranlib-14 CACHE FILEPATH "")
set(CMAKE_CXX_FLAGS_INIT
    "-fno-exceptions -DGTEST_HAS_PTHREAD=0 -DGTEST_HAS_EXCEPTIONS=0 -DGTEST_HAS_STREAM_REDIRECTION=0 -D_WASI_EMULATED_SIGNAL -D_WASI_EMULATED_PROCESS_CLOCKS")
set(CMAKE_C_FLAGS_INIT "-D_WASI_EMULATED_SIGNAL -D_WASI_EMULATED_PROCESS_CLOCKS")
# The link ends with -O0: Clang runs binaryen's wasm-opt after an optimising link wherever one is
# on PATH, which rewrites the modules (and strips their function names) by what else is installed.
# The code is optimised when it is compiled; the link only joins it.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-fuse-ld=lld -lwasi-emulated-signal -lwasi-emulated-process-clocks -O0")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(gtest_disable_pthreads ON CACHE BOOL "WASI has no threads")

# Only the target's own libraries are found: none of the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/lib/wasm32-wasi /usr/include/wasm32-wasi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs and tests run under Node (node on PATH), through the runner.
set(CMAKE_CROSSCOMPILING_EMULATOR ${trivelox_cmake_dir}/wasi-run.mjs)
