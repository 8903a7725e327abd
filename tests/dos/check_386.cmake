# A DOS program's image holds instructions of the 386 and its 387 only, its C library's code too:
# none that came with the 486 (bswap, cmpxchg, xadd, invd, wbinvd, invlpg), the Pentium
# (cmpxchg8b, cpuid, rdtsc, rdmsr, wrmsr), the Pentium Pro (cmov, fcmov, fcomi, fucomi) or later
# (MMX and SSE registers, sysenter).
# A tool's image may hold cpuid (-DALLOW_CPUID=ON): DOS's port runs it only once EFLAGS's ID bit
# has said that the processor has it.
#   -DELF=<path> -DOBJDUMP=<path> [-DALLOW_CPUID=ON]
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${ELF} OUTPUT_VARIABLE code
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} failed on ${ELF}")
endif()
set(cpuid "cpuid|")
if(ALLOW_CPUID)
  set(cpuid "")
endif()
set(later "bswap|cmpxchg|xadd|invd|wbinvd|invlpg|${cpuid}rdtsc|rdmsr|wrmsr|f?cmov|f?u?comip?|sysenter")
string(REGEX MATCHALL "\n *[0-9a-f]+:[ \t]+(${later})[^\n]*|%(x|y)?mm[0-9]+" found "${code}")
if(found)
  string(REPLACE "\n" "" found "${found}")
  message(FATAL_ERROR "${ELF}: instructions of later processors: ${found}")
endif()
message(STATUS "${ELF}: 386 and 387 instructions only")
