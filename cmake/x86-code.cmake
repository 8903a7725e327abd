# The machine code of x86 arithmetic, for the target files of x86 targets and for a build on an
# x86 machine for itself: see tests/check_machine_code.cmake for what each class is.
#
#   trivelox_x86_code(sse2|x87)
macro(trivelox_x86_code math)
  # A memory operand not on the stack: a base register other than the stack pointer (and the
  # frame pointer below its frame: GCC keeps one where it realigns the stack, as in a 32-bit
  # main), no base (an index alone), or an absolute address; offsets in hexadecimal (GNU objdump)
  # or decimal (LLVM's, which also puts a space after the comma).
  set(trivelox_x86_memory "([ \t]?-?[0-9a-fx]*\\(%[re](ip|[abcd]x|[sd]i|[89]|1[0-5])|[ \t]?[0-9a-fx]*\\(%[re]bp|[ \t]?\\(,|[ \t]?0x[0-9a-f]+$)")
  set(TRIVELOX_CODE_CALL "call[lq]?")
  if("${math}" STREQUAL "x87")
    set(TRIVELOX_CODE_MUL "fi?mul[lsp]?[ \t]")
    set(TRIVELOX_CODE_ADD "fi?add[lsp]?[ \t]")
    set(TRIVELOX_CODE_SUB "fi?subr?[lsp]?[ \t]")
    set(TRIVELOX_CODE_DIV "fi?divr?[lsp]?[ \t]")
    set(TRIVELOX_CODE_SINGLE "v?(add|sub|mul|div)ss[ \t]")
    # On the x87 build no SSE arithmetic or conversion either.
    set(TRIVELOX_CODE_FORBIDDEN "v?(add|sub|mul|div)[sp][sd][ \t]|v?cvts[sd]2s[sd][ \t]|vfn?m(add|sub)")
    set(TRIVELOX_CODE_STORE "4=(fsts|fstps|fists|fistps)[ \t]+${trivelox_x86_memory}"
        "4=(mov|movl)[ \t]+%e[a-z]+,${trivelox_x86_memory}"
        "8=(fstl|fstpl|fistl|fistpl|fistpll)[ \t]+${trivelox_x86_memory}")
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
  endif()
endmacro()
