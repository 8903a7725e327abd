# The machine code of x86 arithmetic, for the target files of x86 targets and for a build on an
# x86 machine for itself: see tests/check_machine_code.cmake for what each class is.
#
#   trivelox_x86_code(sse2|x87)
macro(trivelox_x86_code math)
  if("${math}" STREQUAL "x87")
    set(TRIVELOX_CODE_MUL "fi?mul[lsp]?[ \t]")
    set(TRIVELOX_CODE_ADD "fi?add[lsp]?[ \t]")
    set(TRIVELOX_CODE_SUB "fi?subr?[lsp]?[ \t]")
    set(TRIVELOX_CODE_DIV "fi?divr?[lsp]?[ \t]")
    set(TRIVELOX_CODE_SINGLE "v?(add|sub|mul|div)ss[ \t]")
    # On the x87 build no SSE arithmetic or conversion either.
    set(TRIVELOX_CODE_FORBIDDEN "v?(add|sub|mul|div)[sp][sd][ \t]|v?cvts[sd]2s[sd][ \t]|vfn?m(add|sub)")
  else()
    set(TRIVELOX_CODE_MUL "v?mulsd[ \t]")
    set(TRIVELOX_CODE_ADD "v?addsd[ \t]")
    set(TRIVELOX_CODE_SUB "v?subsd[ \t]")
    set(TRIVELOX_CODE_DIV "v?divsd[ \t]")
    set(TRIVELOX_CODE_SINGLE "v?(add|sub|mul|div)ss[ \t]")
    set(TRIVELOX_CODE_FORBIDDEN "vfn?m(add|sub)|v?(h?add|h?sub|addsub|mul|div)p[sd][ \t]")
  endif()
endmacro()
