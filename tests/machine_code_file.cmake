# What the machine-code checks of a build count in its triangle loop and frame loop, and the file
# that hands it to check_machine_code.cmake or check_wasm_code.cmake: included by
# tests/CMakeLists.txt and tests/dos/CMakeLists.txt, after the target file set TRIVELOX_CODE_*.
# How many of each class the triangle loop holds. One triangle pass, in binary64: project_vertex
# three times (8 multiplications and 6 additions for the camera point, 4 multiplications, 2
# divisions, 2 additions and 1 subtraction for the screen point), setup_gradients (6 subtractions
# for the edges, 18 multiplications and 9 subtractions for the cross products, 3 multiplications
# by 2^-10, 3 divisions by 896) and evaluate_gradients three times (6 multiplications, 6
# additions, 2 divisions); no binary32 arithmetic. A class counted here needs its regex in every
# target file. And its 42 binary32 results, 168 bytes: per vertex the view's camera point, the
# screen point and the record's copy of the camera point (8 values), the nine coefficients and the
# three samples, where the target file names its stores. AddressSanitizer keeps a function's locals
# in frames of its own, addressed from registers other than the stack pointer: there a spill looks
# like a store of a result, so only the arithmetic is counted.
set(TRIVELOX_CODE_COUNTS MUL=75 ADD=42 SUB=18 DIV=15 SINGLE=0)
set(TRIVELOX_CODE_STORED_BYTES 168)
# The frame loop around it also sets up each frame's view, once: the arctangent, two cosines and
# two sines from the C library, each its own call (a sine and a cosine of one angle merged into
# one sincos call would not be the workload), and, outside the triangle loop, two multiplications
# for the radians, four for the weights and the one division of the degree factor. The target
# file gives TRIVELOX_CODE_CALL, the mnemonics of a call.
set(TRIVELOX_FRAME_CALLS atan=1 sin=2 cos=2 sincos=0)
set(TRIVELOX_FRAME_COUNTS MUL=6 DIV=1)

# trivelox_write_machine_code_file(FILE) writes FILE from TRIVELOX_CODE_* and the counts above.
function(trivelox_write_machine_code_file code_file)
  # The regexes go to the check in a file, each in a bracket argument, untouched by quoting.
  set(code "# Written by tests/machine_code_file.cmake: what check_machine_code.cmake counts here.\n")
  string(APPEND code "set(FORBIDDEN [==[${TRIVELOX_CODE_FORBIDDEN}]==])\nset(CLASSES \"\")\n")
  foreach(entry IN LISTS TRIVELOX_CODE_COUNTS)
    string(REGEX MATCH "^([A-Z0-9_]+)=([0-9]+)$" entry "${entry}")
    set(class ${CMAKE_MATCH_1})
    if(NOT DEFINED TRIVELOX_CODE_${class})
      message(FATAL_ERROR "the target file has no TRIVELOX_CODE_${class}")
    endif()
    string(APPEND code "list(APPEND CLASSES ${class})\n"
                       "set(CODE_${class} [==[${TRIVELOX_CODE_${class}}]==])\n"
                       "set(COUNT_${class} ${CMAKE_MATCH_2})\n")
  endforeach()
  if(DEFINED TRIVELOX_CODE_STORE AND NOT TRIVELOX_SANITIZE)
    string(APPEND code "set(STORE [==[${TRIVELOX_CODE_STORE}]==])\n"
                       "set(STORED_BYTES ${TRIVELOX_CODE_STORED_BYTES})\n")
    if(DEFINED TRIVELOX_CODE_LOAD)
      string(APPEND code "set(LOAD [==[${TRIVELOX_CODE_LOAD}]==])\n"
                         "set(ADDRESS [==[${TRIVELOX_CODE_ADDRESS}]==])\n")
    endif()
  endif()
  if(NOT TRIVELOX_CODE_WAT)
    if(NOT DEFINED TRIVELOX_CODE_CALL)
      message(FATAL_ERROR "the target file has no TRIVELOX_CODE_CALL")
    endif()
    string(APPEND code "set(CALL [==[${TRIVELOX_CODE_CALL}]==])\n"
                       "set(FRAME_CALLS \"${TRIVELOX_FRAME_CALLS}\")\n"
                       "set(FRAME_COUNTS \"${TRIVELOX_FRAME_COUNTS}\")\n")
  endif()
  file(WRITE ${code_file} "${code}")
endfunction()
