# What the machine-code checks (tests/check_code.py) are given of the target file: included by
# tests/CMakeLists.txt and tests/dos/CMakeLists.txt, after the target file set TRIVELOX_CODE_*.
# The checks run under Python 3 (its standard library alone); without it they are left out.
find_program(TRIVELOX_PYTHON3 python3)
if(NOT TRIVELOX_PYTHON3)
  trivelox_test_left_out(python3 "the machine code is not checked")
endif()

# trivelox_write_machine_code_file(FILE) writes FILE, one KEY=VALUE a line, each regex as it is:
# FORBIDDEN, MUL, ADD, SUB, DIV, SINGLE and CALL from TRIVELOX_CODE_<KEY>, and a line for each
# entry of TRIVELOX_CODE_STORE, _LOAD and _ADDRESS. AddressSanitizer keeps a function's locals in
# frames of its own, addressed from registers other than the stack pointer: there a spill looks
# like a store of a result, so only the arithmetic is counted.
function(trivelox_write_machine_code_file code_file)
  set(keys FORBIDDEN MUL ADD SUB DIV SINGLE CALL)
  if(NOT TRIVELOX_SANITIZE)
    list(APPEND keys STORE LOAD ADDRESS)
  endif()
  set(code "")
  foreach(key IN LISTS keys)
    foreach(value IN LISTS TRIVELOX_CODE_${key})
      string(APPEND code "${key}=${value}\n")
    endforeach()
  endforeach()
  file(WRITE ${code_file} "${code}")
endfunction()
