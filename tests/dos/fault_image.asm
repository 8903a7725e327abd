; A program image for the start-up (platform/dos/stub.asm) that fails there, for
; check_startup.cmake: the header platform/dos/image.ld lays out, then code that loads a selector
; past the descriptor table's end, a general-protection fault (exception 0Dh). With
; -DMEMORY_BYTES=N the image asks for N bytes of memory in all, more than conventional memory
; holds: the start-up stops before running it.
;   nasm -f bin [-DMEMORY_BYTES=N] -o IMAGE.BIN fault_image.asm
bits 32
%ifndef MEMORY_BYTES
%define MEMORY_BYTES file_end + 4096  ; a stack above the file
%endif
  dd 454D4954h, entry, file_end, MEMORY_BYTES, file_end, file_end, MEMORY_BYTES
entry:
  mov ax, 0FFF8h
  mov ds, ax
  jmp entry
align 16
file_end:
