# The WebAssembly modules' code computes as the build promises. In every module given: nothing
# forbidden anywhere (the target file forbids every SIMD instruction: WebAssembly's only fused
# multiply-add is one) and no binary32 arithmetic in the program's own code. In the benchmark's
# module, the triangle loop does exactly the binary64 arithmetic of one triangle pass.
#
#   -DPROGRAM=<benchmark .wasm> -DMODULES=<;-list of .wasm> -DWASM2WAT=<path> -DCODE=<file>
#
# CODE is the file tests/CMakeLists.txt writes for tests/check_machine_code.cmake too: FORBIDDEN,
# CLASSES and, per class, CODE_<CLASS> and COUNT_<CLASS>, and STORE and STORED_BYTES where the
# target file names its stores; each regex matches an instruction as
# wasm2wat prints it. wasm2wat prints one instruction a line and the structured control flow as it
# is: the triangle loop is a `loop` ... `end` holding no other loop, inside the program's own
# function with the most binary64 divisions (the one the frame loop is in); of its innermost
# loops, the one with the most divisions. A triangle pass is straight-line code, so its loop
# holds no other.
include(${CODE})
set(own "main|trivelox")

function(disassemble module out)
  execute_process(COMMAND ${WASM2WAT} "${module}" OUTPUT_VARIABLE code RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${WASM2WAT} ${module} failed: ${result}")
  endif()
  # A CMake list of lines: no semicolons or brackets of its own.
  string(REGEX REPLACE "[][;]" "," code "${code}")
  set(${out} "${code}" PARENT_SCOPE)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/code_counts.cmake)

# Functions whose names are the program's own, with their binary32 arithmetic.
set(header "\n  \\(func [^\n]*")
foreach(module IN LISTS MODULES)
  disassemble("${module}" code)
  if(code MATCHES "\n[ \t]+((${FORBIDDEN})[^\n]*)")
    message(FATAL_ERROR "${module} has an instruction that must not be there: ${CMAKE_MATCH_1}")
  endif()
  string(REGEX MATCHALL "${header}|\n[ \t]+(${CODE_SINGLE})" hits "${code}")
  set(function "")
  foreach(hit IN LISTS hits)
    if(hit MATCHES "^${header}$")
      set(function "${hit}")
    elseif(function MATCHES "${own}")
      string(STRIP "${function}" function)
      message(FATAL_ERROR "${module}: binary32 arithmetic in ${function}: ${hit}")
    endif()
  endforeach()
endforeach()

disassemble("${PROGRAM}" code)
string(REGEX MATCHALL "${header}|\n[ \t]+(${CODE_DIV})" hits "${code}")
set(function "")
set(best "")
set(best_divisions 0)
foreach(hit IN LISTS hits)
  if(hit MATCHES "^${header}$")
    set(function "${hit}")
    set(divisions 0)
  elseif(function MATCHES "${own}")
    math(EXPR divisions "${divisions} + 1")
    keep_most("${function}" ${divisions} best best_divisions)
  endif()
endforeach()
if(best STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} has no binary64 division in its own code")
endif()
string(FIND "${code}" "${best}\n" start)
string(SUBSTRING "${code}" ${start} -1 body)
string(SUBSTRING "${body}" 1 -1 rest)
string(FIND "${rest}" "\n  (" end)
if(end GREATER 0)
  string(SUBSTRING "${rest}" 0 ${end} body)
endif()
string(STRIP "${best}" best)

# The loops: each `loop` to its matching `end` (block, loop and if open a structure; end closes
# one; else stays inside it), as line numbers, and whether another loop lies inside.
string(REPLACE "\n" ";" lines "${body}")
set(stack "")
set(line_number 0)
set(loops "")
foreach(class IN LISTS CLASSES)
  set(at_${class} "")
endforeach()
set(stores "")
foreach(line IN LISTS lines)
  math(EXPR line_number "${line_number} + 1")
  string(STRIP "${line}" text)
  if(text MATCHES "^(block|loop|if)([ \t]|$)")
    list(APPEND stack "${CMAKE_MATCH_1}:${line_number}")
  elseif(text MATCHES "^end([ \t]|$)")
    list(LENGTH stack depth)
    if(depth EQUAL 0)
      message(FATAL_ERROR "${PROGRAM}: ${best}: unbalanced end at line ${line_number}")
    endif()
    list(POP_BACK stack top)
    if(top MATCHES "^loop:([0-9]+)$")
      list(APPEND loops "${CMAKE_MATCH_1}-${line_number}")
    endif()
  else()
    file_instruction("${text}" ${line_number} "([ \t]|$)" stored)
  endif()
endforeach()

set(triangle_loop "")
set(loop_divisions 0)
foreach(loop IN LISTS loops)
  string(REPLACE "-" ";" span "${loop}")
  list(GET span 0 first)
  list(GET span 1 last)
  set(innermost TRUE)
  foreach(other IN LISTS loops)
    string(REPLACE "-" ";" other_span "${other}")
    list(GET other_span 0 other_first)
    list(GET other_span 1 other_last)
    if(other_first GREATER first AND other_last LESS last)
      set(innermost FALSE)
    endif()
  endforeach()
  if(innermost)
    count_in(DIV ${first} ${last} divisions)
    keep_most("${first};${last}" ${divisions} triangle_loop loop_divisions)
  endif()
endforeach()
if(triangle_loop STREQUAL "")
  message(FATAL_ERROR "${PROGRAM}: ${best} has no innermost loop with a division")
endif()
list(GET triangle_loop 0 first)
list(GET triangle_loop 1 last)
expect_counts(${first} ${last}
              "${PROGRAM}: the triangle loop of ${best}, lines ${first} to ${last} of it, has"
              "and nothing forbidden in the modules, no binary32 arithmetic in their own code")
