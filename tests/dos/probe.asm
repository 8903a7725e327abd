; PROBE.COM: what a DOS program finds of the processor's mode and the memory manager.
;   PROBE          writes to standard output one line each: "mode real" or "mode v86" (the
;                  machine status word's PE bit), "emm none" or "emm NAME" (the device name of
;                  the driver interrupt 67h points at), "vcpi none" or "vcpi M.mm" (function
;                  DE00h's version), "dpmi none" or "dpmi host" (interrupt 2Fh function 1687h)
;   PROBE FILE     writes to FILE the machine's state as a program should leave it: the 256
;                  interrupt vectors (1024 bytes), both interrupt controllers' masks (2 bytes),
;                  and with an EMM its free pages (function 42h, 2 bytes) and with VCPI its free
;                  4 KiB pages (function DE03h, 4 bytes)
;   nasm -f bin -I tests/dos/ -o PROBE.COM probe.asm
org 100h
cpu 386

start:
  mov di, text
  mov si, 81h
  mov cl, [80h]
  xor ch, ch
  add cx, si
.skip:
  cmp si, cx
  jae report
  cmp byte [si], ' '
  jne state
  inc si
  jmp .skip

report:
  mov si, word_mode
  call append
  mov si, word_real
  smsw ax
  test al, 1
  jz .mode
  mov si, word_v86
.mode:
  call append
  call end_line

  mov si, word_emm
  call append
  call emm_name
  jc .no_emm
  mov si, emm_found
  call append
  call end_line
  mov ax, 0DE00h
  int 67h
  mov si, word_vcpi
  call append
  test ah, ah
  jnz .no_vcpi
  mov al, bh
  call append_hex
  mov al, '.'
  stosb
  mov al, bl
  call append_hex
  call end_line
  jmp .dpmi
.no_emm:
  mov si, word_none
  call append
  call end_line
  mov si, word_vcpi
  call append
.no_vcpi:
  mov si, word_none
  call append
  call end_line

.dpmi:
  mov si, word_dpmi
  call append
  mov ax, 1687h
  int 2Fh
  mov si, word_host
  test ax, ax
  jz .dpmi_found
  mov si, word_none
.dpmi_found:
  call append
  call end_line

  mov cx, di
  sub cx, text
  mov dx, text
  mov bx, 1
  mov ah, 40h
  int 21h
  mov ax, 4C00h
  int 21h

; FILE: the state, into the file named by the rest of the command tail.
state:
  mov di, file_name
  call copy_word
  push ds
  xor si, si
  mov ds, si
  mov di, text
  mov cx, 1024 / 2
  cli
  rep movsw
  pop ds
  in al, 21h
  stosb
  in al, 0A1h
  stosb
  sti
  xor eax, eax
  mov [di], eax
  mov [di + 2], ax
  call emm_name
  jc .write
  mov ah, 42h
  int 67h
  test ah, ah
  jnz .pages
  mov [di], bx
.pages:
  mov ax, 0DE03h
  int 67h
  test ah, ah
  jnz .write
  mov [di + 2], edx
.write:
  mov dx, file_name
  xor cx, cx
  mov ah, 3Ch
  int 21h
  jc .failed
  mov bx, ax
  mov cx, 1024 + 2 + 2 + 4
  mov dx, text
  mov ah, 40h
  int 21h
  jc .failed
  mov ah, 3Eh
  int 21h
  mov ax, 4C00h
  int 21h
.failed:
  mov ax, 4C01h
  int 21h

; Carry clear and the name in emm_found when interrupt 67h's vector points at a driver named
; EMMXXXX0 or EMMQXXX0 (the device name at offset 10 of its segment).
emm_name:
  push di
  push es
  xor ax, ax
  mov es, ax
  mov es, [es:67h * 4 + 2]
  mov bx, 10
  xor di, di
.copy:
  mov al, [es:bx + di]
  mov [emm_found + di], al
  inc di
  cmp di, 8
  jb .copy
  pop es
  pop di
  cmp dword [emm_found], 'EMMX'
  je .q
  cmp dword [emm_found], 'EMMQ'
  jne .not
.q:
  cmp dword [emm_found + 4], 'XXX0'
  jne .not
  clc
  ret
.not:
  stc
  ret

%include "text.inc"

end_line:
  mov ax, 0A0Dh
  stosw
  ret

; Appends AL as two hexadecimal digits.
append_hex:
  mov ah, al
  shr al, 4
  call .digit
  mov al, ah
  and al, 0Fh
.digit:
  add al, '0'
  cmp al, '9'
  jbe .store
  add al, 7
.store:
  stosb
  ret

word_mode: db 'mode ', 0
word_real: db 'real', 0
word_v86:  db 'v86', 0
word_emm:  db 'emm ', 0
word_vcpi: db 'vcpi ', 0
word_dpmi: db 'dpmi ', 0
word_host: db 'host', 0
word_none: db 'none', 0
emm_found: times 9 db 0
file_name: times 130 db 0
text:      times 1100 db 0
