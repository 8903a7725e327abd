# IBM Z Linux (64-bit, big-endian), with the s390x libraries of a multiarch install, run under
# qemu-user. A target file: see cmake/target.cmake.
set(TRIVELOX_TARGET_DESCRIPTION "IBM Z, big-endian (cross-built, runs under qemu-s390x)")
set(TRIVELOX_TARGET_NATIVE s390x)
set(TRIVELOX_TARGET_PACKAGES
    g++-s390x-linux-gnu libgtest-dev:s390x libbenchmark-dev:s390x libssl-dev:s390x qemu-user)
# Debian's Google Benchmark for s390x aborts under qemu-s390x (the configure step tries it).
set(TRIVELOX_TARGET_WITHOUT trivelox-bench)
set(TRIVELOX_TARGET_REPORT_ARCHITECTURE "s390x (big-endian), IBM Z BFP arithmetic")
set(TRIVELOX_TARGET_EMULATOR qemu-s390x)
# The downloads made of it (packaging/release).
set(TRIVELOX_RELEASE_LINUX s390x)
set(TRIVELOX_RELEASE_DEBIAN s390x)
set(TRIVELOX_RELEASE_ELF_MACHINE "IBM S/390")

# mdeb and mdebr multiply two binary32 values into their exact binary64 product.
set(TRIVELOX_CODE_MUL "(mdbr?|mdebr?|wfmdb)[ \t]")
set(TRIVELOX_CODE_ADD "(adbr?|wfadb)[ \t]")
set(TRIVELOX_CODE_SUB "(sdbr?|wfsdb)[ \t]")
set(TRIVELOX_CODE_DIV "(ddbr?|wfddb)[ \t]")
set(TRIVELOX_CODE_SINGLE "(meebr?|aebr?|sebr?|debr?|wf[asmd]sb)[ \t]")
set(TRIVELOX_CODE_CALL "brasl")
set(TRIVELOX_CODE_FORBIDDEN "m[as][de]br?[ \t]|[vw]fn?m[as]|vf[asmd][sd]b[ \t]")
# r15 is the stack pointer; strl and stgrl store to an address relative to the instruction.
set(TRIVELOX_CODE_STORE "4=(ste|stey|st|sty)[ \t]+%[rf][0-9]+,-?[0-9]*\\(%r([0-9]|1[0-4])[,)]" "4=strl[ \t]"
    "8=(std|stdy|stg)[ \t]+%[rf][0-9]+,-?[0-9]*\\(%r([0-9]|1[0-4])[,)]" "8=stgrl[ \t]")

if(TRIVELOX_TARGET_QUERY)
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/../linux-cross.cmake)
trivelox_linux_cross(s390x s390x-linux-gnu s390x-linux-gnu ${TRIVELOX_TARGET_EMULATOR})
