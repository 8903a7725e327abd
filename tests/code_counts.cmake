# What the machine-code checks share (check_machine_code.cmake for objdump's disassembly,
# check_wasm_code.cmake for WebAssembly's text): keeping the best candidate, counting a class of
# instruction in a range of places, and the verdict on the triangle loop's counts.
#
# The places of each class are in at_<CLASS> (addresses, or line numbers), the stores in `stores`
# (address:bytes); CLASSES, COUNT_<CLASS> and STORED_BYTES come from the CODE file that
# tests/CMakeLists.txt writes.

# Files the instruction `text` at `place` (an address, or a line number) in at_<CLASS> for each
# class whose regex it begins with, and in `stores` for the first STORE entry it begins with; a
# regex counts only when `end` (a regex, "" for none) follows it. `stored` is set TRUE when it
# stores, else FALSE.
function(file_instruction text place end stored)
  foreach(class IN LISTS CLASSES)
    if(text MATCHES "^(${CODE_${class}})${end}")
      list(APPEND at_${class} ${place})
      set(at_${class} "${at_${class}}" PARENT_SCOPE)
    endif()
  endforeach()
  set(${stored} FALSE PARENT_SCOPE)
  foreach(entry IN LISTS STORE)
    string(REGEX REPLACE "^([0-9]+)=.*$" "\\1" bytes "${entry}")
    string(REGEX REPLACE "^[0-9]+=" "" pattern "${entry}")
    if(text MATCHES "^(${pattern})${end}")
      list(APPEND stores ${place}:${bytes})
      set(stores "${stores}" PARENT_SCOPE)
      set(${stored} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# Keeps the candidate that has more than the best so far.
macro(keep_most candidate count best best_count)
  if(${count} GREATER ${best_count})
    set(${best} "${candidate}")
    set(${best_count} ${count})
  endif()
endmacro()

# How many instructions of a class lie in [first, last].
function(count_in class first last out)
  set(n 0)
  foreach(address IN LISTS at_${class})
    if(address GREATER_EQUAL first AND address LESS_EQUAL last)
      math(EXPR n "${n} + 1")
    endif()
  endforeach()
  set(${out} ${n} PARENT_SCOPE)
endfunction()

# Fails unless [first, last] holds COUNT_<CLASS> of every class; `report` begins the message
# ("PROGRAM: the triangle loop of F, A to B, has") and `clean` ends a passing one.
function(expect_counts first last report clean)
  set(wrong FALSE)
  foreach(class IN LISTS CLASSES)
    count_in(${class} ${first} ${last} n)
    string(APPEND report " ${n} ${class} (expected ${COUNT_${class}}),")
    if(NOT n EQUAL COUNT_${class})
      set(wrong TRUE)
    endif()
  endforeach()
  if(DEFINED STORED_BYTES)
    set(stored 0)
    set(store_count 0)
    foreach(store IN LISTS stores)
      string(REPLACE ":" ";" store "${store}")
      list(GET store 0 address)
      list(GET store 1 bytes)
      if(address GREATER_EQUAL first AND address LESS_EQUAL last)
        math(EXPR stored "${stored} + ${bytes}")
        math(EXPR store_count "${store_count} + 1")
      endif()
    endforeach()
    string(APPEND report " stores ${stored} bytes in ${store_count} instructions"
                         " (expected ${STORED_BYTES}),")
    if(NOT stored EQUAL STORED_BYTES)
      set(wrong TRUE)
    endif()
  endif()
  if(wrong)
    message(FATAL_ERROR "${report} which is not the arithmetic and the stores of one triangle pass")
  endif()
  message(STATUS "${report} ${clean}")
endfunction()
