# A DOS program's image holds only what its start-up can load: relocations that add the load
# address (R_386_RELATIVE), and no constructors to run before its entry.
#   -DELF=<path> -DREADELF=<path>
execute_process(COMMAND ${READELF} -r -S ${ELF} OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${READELF} failed on ${ELF}")
endif()
string(REGEX MATCHALL "R_386_[A-Z0-9_]+" types "${listing}")
list(REMOVE_DUPLICATES types)
list(REMOVE_ITEM types R_386_RELATIVE)
if(types)
  message(FATAL_ERROR "${ELF}: relocations the start-up does not apply: ${types}")
endif()
if(listing MATCHES "\\.init_array +INIT_ARRAY +[0-9a-f]+ [0-9a-f]+ 0*[1-9a-f]")
  message(FATAL_ERROR "${ELF}: constructors, which the start-up does not run")
endif()
