# 64-bit POWER Linux, little-endian (POWER8 and later: Debian's ppc64el), with the ppc64el
# libraries of a multiarch install, run under qemu-user. A target file: see cmake/target.cmake.
set(TRIVELOX_TARGET_DESCRIPTION "64-bit POWER, little-endian (cross-built, runs under qemu-ppc64le)")
set(TRIVELOX_TARGET_NATIVE ppc64le)
set(TRIVELOX_TARGET_PACKAGES
    g++-powerpc64le-linux-gnu libgtest-dev:ppc64el libbenchmark-dev:ppc64el libssl-dev:ppc64el
    qemu-user)
set(TRIVELOX_TARGET_REPORT_ARCHITECTURE "ppc64le, POWER FPU arithmetic")
set(TRIVELOX_TARGET_EMULATOR qemu-ppc64le)
# The downloads made of it (packaging/release).
set(TRIVELOX_RELEASE_LINUX ppc64le)
set(TRIVELOX_RELEASE_DEBIAN ppc64el)
set(TRIVELOX_RELEASE_ELF_MACHINE PowerPC64)

set(TRIVELOX_CODE_MUL "(fmul\\.?|xsmuldp)[ \t]")
set(TRIVELOX_CODE_ADD "(fadd\\.?|xsadddp)[ \t]")
set(TRIVELOX_CODE_SUB "(fsub\\.?|xssubdp)[ \t]")
set(TRIVELOX_CODE_DIV "(fdiv\\.?|xsdivdp)[ \t]")
set(TRIVELOX_CODE_SINGLE "(f(add|sub|mul|div)s\\.?|xs(add|sub|mul|div)sp)[ \t]")
set(TRIVELOX_CODE_CALL "bl")
set(TRIVELOX_CODE_FORBIDDEN
    "[fv]n?m(add|sub)|x[sv]n?m(add|sub)|xv(add|sub|mul|div)[ds]p[ \t]|v(add|sub)fp[ \t]")
# r1 is the stack pointer; an indexed store names no register or r0 before its index.
set(TRIVELOX_CODE_STORE "4=(stfsu?|stwu?|stxssp)[ \t]+[a-z]*[0-9]+,-?[0-9]+\\(r([02-9]|[1-3][0-9])\\)"
    "4=(stfsu?x|stwu?x|stxsspx|stxsiwx)[ \t]+[a-z]*[0-9]+,(0|r[0-9]+),r[0-9]+"
    "8=(stfdu?|stdu?|stxsd)[ \t]+[a-z]*[0-9]+,-?[0-9]+\\(r([02-9]|[1-3][0-9])\\)"
    "8=(stfdu?x|stdu?x|stxsdx)[ \t]+[a-z]*[0-9]+,(0|r[0-9]+),r[0-9]+")

if(TRIVELOX_TARGET_QUERY)
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/../linux-cross.cmake)
trivelox_linux_cross(ppc64le powerpc64le-linux-gnu powerpc64le-linux-gnu ${TRIVELOX_TARGET_EMULATOR})
