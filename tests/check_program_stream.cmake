# Runs trivelox as a user runs it and checks its whole byte stream: exit status 0, nothing on
# standard output, and on standard error the title, the empty bar, 50 dots and the result line,
# CR LF line ends, the rate in plain decimal digits no larger than 400000000.
#   -DPROGRAM=<path> -DOUT=<folder for the captured streams> [-DEMULATOR=<path>]
# The streams are captured in files, byte for byte, and compared in hexadecimal.
execute_process(COMMAND ${EMULATOR} ${PROGRAM} ignored --arguments
                OUTPUT_FILE ${OUT}/stdout.bin ERROR_FILE ${OUT}/stderr.bin RESULT_VARIABLE status)
file(READ ${OUT}/stdout.bin out HEX)
file(READ ${OUT}/stderr.bin err HEX)
file(READ ${OUT}/stderr.bin shown)
string(REPLACE "\r" "<CR>" shown "${shown}")
string(REPLACE " " "_" shown "${shown}")
string(REPEAT " " 51 blanks)
string(REPEAT "." 50 dots)
set(head "\r\nTRIVELOX by the Trivelox project\r\n\r\n\r${blanks}]\r[${dots}\r\n\r\nThis computer FPU can render up to ")
set(tail " triangles per second\r\n")
string(HEX "${head}" head)
string(HEX "${tail}" tail)
string(LENGTH "${head}" head_length)
string(LENGTH "${tail}" tail_length)
string(LENGTH "${err}" length)
math(EXPR rate_length "${length} - ${head_length} - ${tail_length}")
set(rate "")
if(rate_length GREATER 0)
  string(SUBSTRING "${err}" ${head_length} ${rate_length} rate_hex)
  # Decimal digits are the bytes 30 to 39.
  if(rate_hex MATCHES "^(3[0-9])+$")
    string(REGEX REPLACE "3([0-9])" "\\1" rate "${rate_hex}")
  endif()
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM}: exit status ${status}, expected 0; standard error:\n${shown}")
elseif(NOT out STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} wrote to standard output: ${out}")
elseif(rate STREQUAL "" OR NOT err STREQUAL "${head}${rate_hex}${tail}")
  message(FATAL_ERROR "${PROGRAM}: not the program's byte stream:\n${shown}")
elseif(NOT rate MATCHES "^(0|[1-9][0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?)$"
       OR rate GREATER 400000000)
  message(FATAL_ERROR "${PROGRAM}: rate '${rate}'")
endif()
# The rate is 400000000 / n, truncated, for a whole number n of ticks.
if(NOT rate EQUAL 0)
  math(EXPR ticks "400000000 / ${rate}")
  math(EXPR again "400000000 / ${ticks}")
  if(NOT again EQUAL rate)
    message(FATAL_ERROR "${PROGRAM}: rate ${rate} is 400000000 / n for no whole n")
  endif()
endif()
message(STATUS "${PROGRAM}: the whole stream, rate ${rate}")
