# What PROBE.COM sees under DOSBox-X (run.mjs): DOS in virtual-8086 mode under an EMM that answers
# VCPI 1.00, and no DPMI host.
#   -DRUN=<run.mjs> -DPROBE=<PROBE.COM>
execute_process(COMMAND ${RUN} ${PROBE} OUTPUT_VARIABLE seen ERROR_VARIABLE error
                RESULT_VARIABLE status)
string(REPLACE "\r\n" "\n" seen "${seen}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "PROBE.COM: status ${status}:\n${error}")
endif()
foreach(line IN ITEMS "mode v86" "emm EMMXXXX0" "vcpi 01.00" "dpmi none")
  string(FIND "\n${seen}" "\n${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "PROBE.COM did not see '${line}'; it saw:\n${seen}")
  endif()
endforeach()
message(STATUS "PROBE.COM:\n${seen}${error}")
