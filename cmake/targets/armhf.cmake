# 32-bit ARM Linux with the hard-float ABI (ARMv7-A, VFPv3-D16: Debian's armhf), with the armhf
# libraries of a multiarch install, run under qemu-user. A target file: see cmake/target.cmake.
set(TRIVELOX_TARGET_DESCRIPTION "32-bit ARM, hard-float ABI (cross-built, runs under qemu-arm)")
set(TRIVELOX_TARGET_NATIVE armv7l)
set(TRIVELOX_TARGET_PACKAGES
    g++-arm-linux-gnueabihf libgtest-dev:armhf libbenchmark-dev:armhf libssl-dev:armhf qemu-user)
set(TRIVELOX_TARGET_REPORT_ARCHITECTURE "armhf (32-bit ARM, hard-float ABI), VFP arithmetic")
set(TRIVELOX_TARGET_EMULATOR qemu-arm)
# The downloads made of it (packaging/release).
set(TRIVELOX_RELEASE_LINUX armhf)
set(TRIVELOX_RELEASE_DEBIAN armhf)
set(TRIVELOX_RELEASE_ELF_MACHINE ARM)

# VFPv3's vmla, vmls, vnmla and vnmls are chained, not fused: the product is rounded to binary64
# before the sum is, exactly as two instructions would do it. VFPv4's vfma family fuses.
set(TRIVELOX_CODE_MUL "vn?m(ul|la|ls)\\.f64[ \t]")
set(TRIVELOX_CODE_ADD "v(add|n?mla)\\.f64[ \t]")
set(TRIVELOX_CODE_SUB "v(sub|n?mls)\\.f64[ \t]")
set(TRIVELOX_CODE_DIV "vdiv\\.f64[ \t]")
set(TRIVELOX_CODE_SINGLE "v(n?mul|n?mla|n?mls|add|sub|div)\\.f32[ \t]")
set(TRIVELOX_CODE_CALL "blx?")
set(TRIVELOX_CODE_FORBIDDEN
    "vfn?m[as]\\.|v[a-z]+\\.f(16|32|64)[ \t]+q|v(add|sub|mul|div|n?mla|n?mls)\\.f32[ \t]+d")
set(TRIVELOX_CODE_STORE
    "4=(vstr[ \t]+s[0-9]+|str[ \t]+(r[0-9]+|sl|fp|ip|lr)), ,(r[0-9]+|sl|fp|ip|lr),"
    "8=(vstr[ \t]+d[0-9]+|strd[ \t]+[a-z0-9]+, [a-z0-9]+), ,(r[0-9]+|sl|fp|ip|lr),")

if(TRIVELOX_TARGET_QUERY)
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/../linux-cross.cmake)
trivelox_linux_cross(arm arm-linux-gnueabihf arm-linux-gnueabihf ${TRIVELOX_TARGET_EMULATOR})
