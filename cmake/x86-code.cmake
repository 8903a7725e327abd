# The machine code of x86 arithmetic, for the target files of x86 targets: see
# tests/check_code.py for what each class is. And, for a build on an x86 machine for
# itself, the architecture line of its reports.
#
#   trivelox_x86_code(sse2|x87)
macro(trivelox_x86_code math)
  # A memory operand not on the stack: a base register other than the stack pointer (and the
  # frame pointer below its frame: GCC keeps one where it realigns the stack, as in a 32-bit
  # main), no base (an index alone), or an absolute address; offsets in hexadecimal (GNU objdump)
  # or decimal (LLVM's, which also puts a space after the comma).
  # A store's is its last operand; a load's (trivelox_x86_source) is its first, before a comma.
  set(trivelox_x86_place "[ \t]?-?[0-9a-fx]*\\(%[re](ip|[abcd]x|[sd]i|[89]|1[0-5])|[ \t]?[0-9a-fx]*\\(%[re]bp|[ \t]?\\(,")
  set(trivelox_x86_memory "(${trivelox_x86_place}|[ \t]?0x[0-9a-f]+$)")
  set(trivelox_x86_source "(${trivelox_x86_place}|[ \t]?0x[0-9a-f]+,)")
  set(TRIVELOX_CODE_CALL "call[lq]?")
  # The instructions that read their first operand (not lea, which only names it, nor nop).
  set(trivelox_x86_reads "(v?(mov|cvt|add|sub|mul|div|u?comi|unpck|xor|and|or|sqrt|min|max|shuf|insert|punpck|pinsr)|cmp|test|push|imul)[a-z0-9]*")
  # What names a place in memory, for loads and stores alike (each regex's first group, the first
  # that matches): the address objdump gives for a rip-relative operand, else the operand as
  # written.
  set(TRIVELOX_CODE_ADDRESS "#[ \t]*([0-9a-f]+)[ \t]+<" "(-?[0-9a-fx]*\\([^)]*\\))"
      "[ \t,](0x[0-9a-f]+)(,|$)")
  if("${math}" STREQUAL "x87")
    set(TRIVELOX_CODE_MUL "fi?mul[lsp]?[ \t]")
    set(TRIVELOX_CODE_ADD "fi?add[lsp]?[ \t]")
    set(TRIVELOX_CODE_SUB "fi?subr?[lsp]?[ \t]")
    set(TRIVELOX_CODE_DIV "fi?divr?[lsp]?[ \t]")
    set(TRIVELOX_CODE_SINGLE "v?(add|sub|mul|div)ss[ \t]")
    # On the x87 build no SSE arithmetic or conversion either.
    set(TRIVELOX_CODE_FORBIDDEN "v?(add|sub|mul|div)[sp][sd][ \t]|v?cvts[sd]2s[sd][ \t]|vfn?m(add|sub)")
    # On x86-64 GCC also moves a value the x87 has rounded through an SSE or 64-bit register.
    set(TRIVELOX_CODE_STORE "4=(fsts|fstps|fists|fistps)[ \t]+${trivelox_x86_memory}"
        "4=(mov|movl)[ \t]+%e[a-z]+,${trivelox_x86_memory}"
        "4=(v?movss|v?movd)[ \t]+%xmm[0-9]+,${trivelox_x86_memory}"
        "8=(fstl|fstpl|fistl|fistpl|fistpll)[ \t]+${trivelox_x86_memory}"
        "8=(mov|movq)[ \t]+%r[a-z0-9]+,${trivelox_x86_memory}")
    set(TRIVELOX_CODE_LOAD
        "(fi?ld[slt]?[lq]?|fi?(add|sub|subr|mul|div|divr|u?comp?)[lsp]?)[ \t]+${trivelox_x86_memory}"
        "${trivelox_x86_reads}[ \t]+${trivelox_x86_source}")
  else()
    set(TRIVELOX_CODE_MUL "v?mulsd[ \t]")
    set(TRIVELOX_CODE_ADD "v?addsd[ \t]")
    set(TRIVELOX_CODE_SUB "v?subsd[ \t]")
    set(TRIVELOX_CODE_DIV "v?divsd[ \t]")
    set(TRIVELOX_CODE_SINGLE "v?(add|sub|mul|div)ss[ \t]")
    set(TRIVELOX_CODE_FORBIDDEN "vfn?m(add|sub)|v?(h?add|h?sub|addsub|mul|div)p[sd][ \t]")
    set(TRIVELOX_CODE_STORE
        "4=(v?movss|v?movd|mov|movl)[ \t]+%(xmm[0-9]+|e[a-z]+|r[0-9]+d),${trivelox_x86_memory}"
        "8=(v?movq|v?movsd|v?movlp[sd]|mov|movq)[ \t]+%(xmm[0-9]+|r[a-z0-9]+),${trivelox_x86_memory}")
    set(TRIVELOX_CODE_LOAD "${trivelox_x86_reads}[ \t]+${trivelox_x86_source}")
  endif()
endmacro()

# What the reports of a build on an x86 machine for itself call its processor and arithmetic
# (cmake/targets/x86_64.cmake; the other x86 target files give their own line):
# TRIVELOX_TARGET_REPORT_ARCHITECTURE, from the arithmetic chosen (x87, or SSE2 for sse2 and the
# compiler's default, as the machine code above takes it) and the size of a pointer in bytes:
# i386 where it is 4, else x86-64 (a script that reads the target file knows no size).
#
#   trivelox_x86_report_architecture(sse2|x87|"" 4|8|"")
macro(trivelox_x86_report_architecture math pointer_size)
  if("${pointer_size}" STREQUAL "4")
    set(trivelox_x86_processor "i386")
  else()
    set(trivelox_x86_processor "x86-64")
  endif()
  if("${math}" STREQUAL "x87")
    set(TRIVELOX_TARGET_REPORT_ARCHITECTURE "${trivelox_x86_processor}, x87 arithmetic")
  else()
    set(TRIVELOX_TARGET_REPORT_ARCHITECTURE "${trivelox_x86_processor}, SSE2 arithmetic")
  endif()
endmacro()
