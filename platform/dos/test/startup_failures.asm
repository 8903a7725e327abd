; The start-up's failure records (startup_failures.inc) on their own, as stub.asm has them, for
; the host's tests (startup_failures_test.cpp): a word with the offset of exception_digits from
; the first record, then the records, one after another.
;   nasm -f bin -I platform/dos/ -DPROGRAM_NAME='"TRIVELOX"' -DSTATUS_NO_386=N -DSTATUS_NO_FPU=N
;        -DSTATUS_HELD=N -DSTATUS_NO_MEMORY=N -DSTATUS_EXCEPTION=N -o FILE startup_failures.asm
bits 16
  dw exception_digits - records
records:
%include "startup_failures.inc"
