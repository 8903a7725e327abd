; RUN.COM [/C | /R] PROGRAM [ARGUMENTS]: runs PROGRAM with standard output in OUT1.BIN and
; standard error in OUT2.BIN, and writes how it ended to STATUS.TXT: "exit N" (its status), or
; "ended T" for another kind of end (DOS function 4Dh's type), or "not run" when DOS could not
; start it. What a shell under DOSBox cannot capture: handle 2, and a program's status. /C leaves
; standard output on the console; /R gives it OUT1.BIN opened for reading only, where every write
; fails, as on a full disk.
;   nasm -f bin -I tests/dos/ -o RUN.COM run.asm
org 100h
cpu 8086

start:
  mov sp, stack_top
  mov bx, (program_end - start + 100h + 15) / 16
  mov ah, 4Ah                        ; keep only this program's memory, for the child
  int 21h

  ; The command tail: the program's name, then its arguments as the child's tail.
  mov si, 81h
  mov cl, [80h]
  xor ch, ch
  add cx, si                         ; CX: the tail's end
.skip:
  cmp si, cx
  jae not_run
  cmp byte [si], ' '
  jne .word
  inc si
  jmp .skip
.word:
  cmp byte [si], '/'                 ; /C or /R, then a space
  jne .name
  mov al, [si + 1]
  mov [output_mode], al
  add si, 3
  jmp .skip
.name:
  mov di, program_name
  call copy_word
  mov di, child_tail + 1
  xor bl, bl
.copy_tail:
  cmp si, cx
  jae .tailed
  mov al, [si]
  mov [di], al
  inc si
  inc di
  inc bl
  jmp .copy_tail
.tailed:
  mov byte [di], 13
  mov [child_tail], bl

  cmp byte [output_mode], 'C'
  je .output_done
  mov dx, name_out1
  mov bx, 1
  call redirect
  cmp byte [output_mode], 'R'
  jne .output_done
  mov dx, name_out1                  ; the file made, now open for reading only on handle 1
  mov ax, 3D00h
  int 21h
  jc not_run
  mov cx, 1
  call take_handle
.output_done:
  mov dx, name_out2
  mov bx, 2
  call redirect

  mov [block_tail + 2], cs
  mov [block_fcb1 + 2], cs
  mov [block_fcb2 + 2], cs
  mov dx, program_name
  mov bx, block
  mov ax, 4B00h
  int 21h
  mov ax, cs                         ; DOS may not keep them
  mov ds, ax
  mov es, ax
  mov ss, ax
  mov sp, stack_top
  jc not_run
  mov ah, 4Dh
  int 21h
  mov bp, ax
  mov di, text
  mov si, word_exit
  test ah, ah
  jz .kind
  mov si, word_ended
.kind:
  call append
  mov ax, bp
  test ah, ah
  jz .status
  mov al, ah                         ; the type of end instead of the status
.status:
  xor ah, ah
  call append_decimal
  jmp write_status

not_run:
  mov di, text
  mov si, word_not_run
  call append

write_status:
  mov byte [di], 13
  mov byte [di + 1], 10
  add di, 2
  mov dx, name_status
  mov ah, 3Ch
  xor cx, cx
  int 21h
  jc .done
  mov bx, ax
  mov cx, di
  sub cx, text
  mov dx, text
  mov ah, 40h
  int 21h
  mov ah, 3Eh
  int 21h
.done:
  mov ax, 4C00h
  int 21h

; Creates the file named at DX and makes handle BX refer to it.
redirect:
  push bx
  mov ah, 3Ch
  xor cx, cx
  int 21h
  pop cx
  jc not_run
; Makes handle CX refer to what handle AX does, and closes AX.
take_handle:
  mov bx, ax
  push bx
  mov ah, 46h
  int 21h
  pop bx
  jc not_run
  mov ah, 3Eh
  int 21h
  ret

%include "text.inc"

; Appends AX in decimal at DI.
append_decimal:
  mov bx, 10
  xor cx, cx
.divide:
  xor dx, dx
  div bx
  push dx
  inc cx
  test ax, ax
  jnz .divide
.digit:
  pop ax
  add al, '0'
  stosb
  loop .digit
  ret

output_mode: db 0                    ; 'C', 'R', or 0: OUT1.BIN
name_out1:   db 'OUT1.BIN', 0
name_out2:   db 'OUT2.BIN', 0
name_status: db 'STATUS.TXT', 0
word_exit:   db 'exit ', 0
word_ended:  db 'ended ', 0
word_not_run: db 'not run', 0

block:       dw 0                    ; this environment
block_tail:  dw child_tail, 0
block_fcb1:  dw fcb, 0
block_fcb2:  dw fcb, 0
fcb:         times 37 db 0
child_tail:  times 130 db 0
program_name: times 130 db 0
text:        times 32 db 0
align 2
             times 512 db 0
stack_top:
program_end:
