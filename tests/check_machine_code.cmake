# The benchmark's machine code computes as the build promises. The program's own code (main and
# everything of namespace trivelox; a statically linked C library brings code of its own, which
# may fuse) has no instruction that would fuse, vectorise or move the arithmetic to another unit;
# and its loop over the triangles does exactly the binary64 arithmetic of one triangle pass, no
# binary32 arithmetic, and stores exactly the bytes of one pass's results.
#
#   -DPROGRAM=<path> -DOBJDUMP=<path> -DCODE=<file> [-DFUNCTION=<regex>]
#
# CODE sets FORBIDDEN, a regex, and CLASSES, a list of classes of instruction; for each CLASS in it
# CODE_<CLASS>, a regex, and COUNT_<CLASS>, how many the triangle loop must hold. It also sets
# CALL, a regex of the call instructions' mnemonics; FRAME_CALLS, a list of NAME=COUNT, how often
# the frame loop (the innermost loop around the triangle loop) calls each named function; and
# FRAME_COUNTS, a list of CLASS=COUNT, how many of a class the frame loop holds outside the
# triangle loop. Where the frame is a function of its own, not inlined into the loop over the
# frames (Clang's choice), that function stands for the frame loop. Each regex matches
# an instruction from its mnemonic on, as objdump prints it. The classes MUL, ADD, SUB and DIV are
# the binary64 operations (an instruction that does two, as a chained multiply-add with two
# roundings, matches both of its classes), SINGLE is binary32 arithmetic; DIV must be one of them.
# CODE may also set STORE, a list of "bytes=regex": each regex matches the instructions that store
# that many bytes to memory other than the stack (a spill of a register is no result; objdump's
# square brackets and semicolons are commas here), and STORED_BYTES, how many bytes the loop
# stores. A store that matches none is not counted: a pattern missing makes the count too small.
# With the stores, CODE may set LOAD, a list of regexes of the instructions that read memory other
# than the stack, and ADDRESS, a list of regexes whose first group names the place an instruction
# addresses (the first that matches): then the loop must read none of the places it stores to, as
# a loop that computes each value once keeps it in a register from its store on.
#
# The triangle loop is found without line numbers or the names of inlined functions: the
# program's own function with the most binary64 divisions (of those whose symbol FUNCTION
# matches, when it is given) holds the frame loop; a backward branch
# inside it (directly, or forward to an unconditional jump back) closes a loop that spans from
# the branch's target to the branch; of the innermost
# loops (those holding no other) the triangle loop is the one with the most divisions. A triangle
# pass is straight-line code, so its loop holds no other.
include(${CODE})
list(FIND CLASSES DIV index)
if(index LESS 0)
  message(FATAL_ERROR "${CODE} counts no DIV")
endif()
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn "${PROGRAM}"
                OUTPUT_VARIABLE code RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} failed: ${result}")
endif()
# The disassembly becomes a CMake list of lines: no semicolons or brackets of its own.
string(REGEX REPLACE "[][;]" "," code "${code}")
set(header "\n[0-9a-f]+ <[^\n]+>:")
set(instruction "\n *[0-9a-f]+:[ \t]+")
set(own "^main$|trivelox")

include(${CMAKE_CURRENT_LIST_DIR}/code_counts.cmake)

# One pass over the functions' names, the forbidden instructions and the divisions: what is
# forbidden in the program's own code, and its function with the most divisions.
# (CMake's regular expressions hold at most nine groups: the regexes given use few.)
string(REGEX MATCHALL "${header}|${instruction}(${FORBIDDEN}|${CODE_DIV})[^\n]*" hits "${code}")
set(forbidden "")
set(function "")
set(best_function "")
set(best_divisions 0)
foreach(hit IN LISTS hits)
  if(hit MATCHES "^${header}$")
    string(REGEX REPLACE "^\n[0-9a-f]+ <(.+)>:$" "\\1" function "${hit}")
    set(divisions 0)
  elseif(NOT function MATCHES "${own}")
    # a function of the C library's, not the program's own
  elseif(hit MATCHES "^${instruction}(${FORBIDDEN})")
    string(STRIP "${hit}" hit)
    list(APPEND forbidden "${function}: ${hit}")
  elseif(NOT DEFINED FUNCTION OR function MATCHES "${FUNCTION}")
    math(EXPR divisions "${divisions} + 1")
    keep_most("${function}" ${divisions} best_function best_divisions)
  endif()
endforeach()
if(forbidden)
  message(FATAL_ERROR "${PROGRAM} has instructions that must not be there: ${forbidden}")
endif()
if(best_function STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} has no binary64 division ('${CODE_DIV}')")
endif()
string(FIND "${code}" " <${best_function}>:\n" start)
string(SUBSTRING "${code}" ${start} -1 body)
string(FIND "${body}" "\n\n" end)
string(SUBSTRING "${body}" 0 ${end} body)

# That function's instructions: the addresses of each class, and the loops its backward branches
# close (one per branch target, up to the last branch back to it).
string(REPLACE "\n" ";" lines "${body}")
foreach(class IN LISTS CLASSES)
  set(at_${class} "")
endforeach()
set(branches "")
set(addresses "")
set(stores "")
set(loads "")
# The place in memory that an instruction addresses, by the first ADDRESS regex that matches.
function(place_of text out)
  foreach(pattern IN LISTS ADDRESS)
    if(text MATCHES "${pattern}")
      set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^ *([0-9a-f]+):[ \t]+(.*)$")
    continue()
  endif()
  set(text "${CMAKE_MATCH_2}")
  math(EXPR address "0x${CMAKE_MATCH_1}")
  list(APPEND addresses ${address})
  file_instruction("${text}" ${address} "" stored)
  if(stored)
    place_of("${text}" place_${address})
  endif()
  foreach(pattern IN LISTS LOAD)
    if(text MATCHES "^(${pattern})")
      list(APPEND loads ${address})
      place_of("${text}" place_${address})
      set(text_${address} "${text}")
      break()
    endif()
  endforeach()
  # A call: its target's name without its version, PLT stub, offset or the leading underscores
  # of a static C library's alias ("sin@plt", "sin", "0000001d.plt_call.sin@@GLIBC_2.17",
  # "__sin").
  if(text MATCHES "^(${CALL})[ \t][^<]*<([^>]+)>")
    string(REGEX REPLACE "^[0-9a-f]+\\.plt_call\\.|^_+|[@+].*$" "" callee "${CMAKE_MATCH_2}")
    list(APPEND at_call_${callee} ${address})
  endif()
  # A branch: x86 j*/loop*, ARM b*/cb*/tb*, POWER b*, IBM Z j*/br*/compare-and-branch c*j*,
  # RISC-V b*/j; its target is printed as "address <function+offset>" (GNU objdump) or
  # "0xaddress <function+offset>" (LLVM's), perhaps with a comment after it.
  if(text MATCHES "^(j|b|loop|cbn?z|tbn?z|c[a-z]*j)[^ \t]*[ \t]([^#@]*[ \t,])?(0x)?([0-9a-f]+) <([^>]+)>([ \t].*)?$")
    math(EXPR target "0x${CMAKE_MATCH_4}")
    string(REGEX REPLACE "\\+0x[0-9a-f]+$" "" target_function "${CMAKE_MATCH_5}")
    set(is_branch_${address} TRUE)
    if(target_function STREQUAL best_function)
      list(APPEND branches ${address})
      set(target_of_${address} ${target})
      # An unconditional jump (x86 jmp, IBM Z j/jg, ARM and POWER b, RISC-V j): a branch to it
      # goes on to its target.
      if(text MATCHES "^(jmpq?|jg?|b)[ \t]")
        set(jumps_to_${address} ${target})
      endif()
    endif()
  endif()
endforeach()

# Where a branch to `target` goes on to: through a few straight instructions (a spill, say) ending
# in an unconditional jump, to that jump's target; else `target` itself. `via` is that jump's
# address, or empty.
function(onward target out via)
  list(FIND addresses ${target} index)
  set(${out} ${target} PARENT_SCOPE)
  set(${via} "" PARENT_SCOPE)
  if(index LESS 0)
    return()
  endif()
  list(LENGTH addresses count)
  foreach(step RANGE 7)
    math(EXPR at "${index} + ${step}")
    if(at GREATER_EQUAL count)
      return()
    endif()
    list(GET addresses ${at} address)
    if(DEFINED jumps_to_${address})
      set(${out} ${jumps_to_${address}} PARENT_SCOPE)
      set(${via} ${address} PARENT_SCOPE)
      return()
    elseif(is_branch_${address})
      return()
    endif()
  endforeach()
endfunction()

# The loops that the backward branches close, one per target, up to the last branch back to it. A
# branch that goes on through an unconditional jump goes where that jump goes: a compiler may close
# a loop with a conditional branch forward to a jump back (IBM Z's GCC does), which leaves other
# code between the loop's body and that jump; the jump is then that branch's way back, not a
# loop of its own.
foreach(address IN LISTS branches)
  onward(${target_of_${address}} onward_${address} via)
  if(NOT via STREQUAL "" AND via GREATER address)
    set(tail_${via} TRUE)
  endif()
endforeach()
set(loop_starts "")
foreach(address IN LISTS branches)
  if(tail_${address})
    continue()
  endif()
  set(target ${onward_${address}})
  if(target LESS_EQUAL address)
    if(NOT DEFINED loop_end_${target})
      list(APPEND loop_starts ${target})
    endif()
    if(NOT DEFINED loop_end_${target} OR address GREATER loop_end_${target})
      set(loop_end_${target} ${address})
    endif()
  endif()
endforeach()

set(loop_start "")
set(loop_divisions 0)
foreach(start IN LISTS loop_starts)
  set(innermost TRUE)
  foreach(other IN LISTS loop_starts)
    if(NOT other EQUAL start AND other GREATER_EQUAL start
       AND loop_end_${other} LESS_EQUAL loop_end_${start})
      set(innermost FALSE)
    endif()
  endforeach()
  if(innermost)
    count_in(DIV ${start} ${loop_end_${start}} divisions)
    keep_most(${start} ${divisions} loop_start loop_divisions)
  endif()
endforeach()
if(loop_start STREQUAL "")
  message(FATAL_ERROR "${PROGRAM}: ${best_function} has no innermost loop with a division")
endif()

set(loop_end ${loop_end_${loop_start}})
math(EXPR first "${loop_start}" OUTPUT_FORMAT HEXADECIMAL)
math(EXPR last "${loop_end}" OUTPUT_FORMAT HEXADECIMAL)
expect_counts(${loop_start} ${loop_end}
              "${PROGRAM}: the triangle loop of ${best_function}, ${first} to ${last}, has"
              "and nothing forbidden in the program's own code")

# What the loop stores it does not read back.
if(DEFINED STORED_BYTES AND DEFINED LOAD)
  set(stored_places "")
  foreach(store IN LISTS stores)
    string(REGEX REPLACE ":.*$" "" address "${store}")
    if(address GREATER_EQUAL loop_start AND address LESS_EQUAL loop_end
       AND NOT place_${address} STREQUAL "")
      list(APPEND stored_places "${place_${address}}")
    endif()
  endforeach()
  set(read_back "")
  foreach(address IN LISTS loads)
    list(FIND stored_places "${place_${address}}" index)
    if(address GREATER_EQUAL loop_start AND address LESS_EQUAL loop_end
       AND NOT place_${address} STREQUAL "" AND index GREATER_EQUAL 0)
      math(EXPR at "${address}" OUTPUT_FORMAT HEXADECIMAL)
      list(APPEND read_back "${at}: ${text_${address}}")
    endif()
  endforeach()
  if(read_back)
    message(FATAL_ERROR "${PROGRAM}: the triangle loop of ${best_function} reads back what it "
                        "stores: ${read_back}")
  endif()
  list(REMOVE_DUPLICATES stored_places)
  list(LENGTH stored_places n)
  message(STATUS "${PROGRAM}: the triangle loop reads none of the ${n} places it stores to")
endif()

# One frame of the program (FUNCTION not given): of the loops around the triangle loop, the one
# that starts last (the frame loop); where there is none, the function renders one frame (a
# compiler that does not inline it).
if(DEFINED FUNCTION)
  return()
endif()
set(frame_start "")
foreach(start IN LISTS loop_starts)
  if(start LESS loop_start AND loop_end_${start} GREATER_EQUAL loop_end
     AND (frame_start STREQUAL "" OR start GREATER frame_start))
    set(frame_start ${start})
  endif()
endforeach()
if(frame_start STREQUAL "")
  list(GET addresses 0 frame_start)
  list(GET addresses -1 frame_end)
  set(frame "${best_function}")
else()
  set(frame_end ${loop_end_${frame_start}})
  set(frame "the frame loop")
endif()
math(EXPR first "${frame_start}" OUTPUT_FORMAT HEXADECIMAL)
math(EXPR last "${frame_end}" OUTPUT_FORMAT HEXADECIMAL)
set(frame_report "${PROGRAM}: ${frame}, ${first} to ${last}, has")
set(wrong FALSE)
foreach(entry IN LISTS FRAME_CALLS)
  string(REGEX MATCH "^(.+)=([0-9]+)$" entry "${entry}")
  set(callee ${CMAKE_MATCH_1})
  set(expected ${CMAKE_MATCH_2})
  count_in(call_${callee} ${frame_start} ${frame_end} n)
  string(APPEND frame_report " ${n} calls of ${callee} (expected ${expected}),")
  if(NOT n EQUAL expected)
    set(wrong TRUE)
  endif()
endforeach()
foreach(entry IN LISTS FRAME_COUNTS)
  string(REGEX MATCH "^([A-Z0-9_]+)=([0-9]+)$" entry "${entry}")
  set(class ${CMAKE_MATCH_1})
  set(expected ${CMAKE_MATCH_2})
  count_in(${class} ${frame_start} ${frame_end} in_frame)
  count_in(${class} ${loop_start} ${loop_end} in_triangles)
  math(EXPR n "${in_frame} - ${in_triangles}")
  string(APPEND frame_report " ${n} ${class} outside the triangle loop (expected ${expected}),")
  if(NOT n EQUAL expected)
    set(wrong TRUE)
  endif()
endforeach()
if(wrong)
  message(FATAL_ERROR "${frame_report} which is not one view set-up per frame")
endif()
message(STATUS "${frame_report} as one view set-up per frame")
