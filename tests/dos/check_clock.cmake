# The benchmark's whole byte stream under DOSBox (check_program_stream.cmake), and its clock
# against this machine's: DOSBox keeps its timer at real time, so the ticks that the printed rate
# stands for (400000000 / rate hundredths) lie within the wall time of the whole DOSBox run, and
# above half of it (the scene, DOSBox's start and end take the rest). A clock that loses the
# timer's interrupts while the program runs in protected mode counts far fewer.
#   -DPROGRAM=<path> -DEMULATOR=<path> -DOUT=<folder> -DSOURCE_DIR=<tests/>
string(TIMESTAMP begun "%s" UTC)
execute_process(COMMAND ${CMAKE_COMMAND} -DPROGRAM=${PROGRAM} -DEMULATOR=${EMULATOR} -DOUT=${OUT}
                        -P ${SOURCE_DIR}/check_program_stream.cmake
                RESULT_VARIABLE status ERROR_VARIABLE error)
string(TIMESTAMP ended "%s" UTC)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${error}")
endif()
file(READ ${OUT}/stderr.bin stream)
string(REGEX MATCH "up to ([0-9]+) triangles" rate "${stream}")
math(EXPR wall "${ended} - ${begun} + 1")
math(EXPR ticks "400000000 / ${CMAKE_MATCH_1}")
math(EXPR least "${wall} * 50")
math(EXPR most "${wall} * 100")
if(ticks LESS least OR ticks GREATER most)
  message(FATAL_ERROR "${PROGRAM}: ${ticks} hundredths for its 2000 frames in a DOSBox run of at "
                      "most ${wall} s")
endif()
message(STATUS "${PROGRAM}: ${ticks} hundredths for its 2000 frames, a DOSBox run of ${wall} s")
