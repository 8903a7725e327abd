; The real-mode start of a DOS program: an MZ executable whose load module is this start-up and,
; behind it, the program's 32-bit image (a flat binary linked at address 0, with its relocations).
;
; DOS loads the whole file into conventional memory and runs `start` in real mode. It checks the
; processor (a 386 or better), the floating-point unit and the mode, then enters 32-bit protected
; mode with flat code and data segments (base 0, limit 4 GiB), moves the image to a page boundary,
; clears its zero-initialised storage, applies its relocations and jumps to its entry with the
; address of `link` on the stack. The image lies below 1 MiB, so the A20 line plays no part.
;
; The mode: in real mode the start-up switches itself (CR0's PE bit). A memory manager that holds
; the processor in virtual-8086 mode (EMM386 and the like) is asked through VCPI, interrupt 67h
; functions DExxh: the manager fills in the first page table (the first megabyte as DOS sees it)
; and its own descriptors, the start-up adds a page directory and a task state segment, and
; function DE0Ch switches in both directions, the way back to virtual-8086 mode through the
; manager's protected-mode entry. The start-up allocates nothing of the manager's, hooks no
; real-mode vector and leaves the interrupt controllers as they are. A DPMI host, or a manager
; without VCPI, is refused (STATUS_HELD).
;
; The program reaches DOS through `link`: it fills in the registers, makes a far call to
; `link_call`, and the start-up goes back to real (or virtual-8086) mode, raises interrupt 21h
; there and returns with the registers DOS left. Hardware interrupts that arrive in protected mode
; are handed to their real-mode handlers the same way, so the BIOS clock keeps counting. The
; process ends through DOS function 4Ch, from real (or virtual-8086) mode.
;
;   nasm -f bin -I platform/dos/ -DIMAGE='"image.bin"' -DSTATUS_NO_386=N -DSTATUS_NO_FPU=N
;        -DSTATUS_HELD=N -DSTATUS_NO_MEMORY=N -DSTATUS_EXCEPTION=N -DPROGRAM_NAME='"TRIVELOX"'
;        -o PROGRAM.EXE stub.asm
;
; Its failures before the program runs, each a message and a status, are the records of
; startup_failures.inc.

cpu 8086
bits 16

SEL_CODE32 equ 08h   ; flat 32-bit code
SEL_DATA32 equ 10h   ; flat 32-bit data
SEL_STUB32 equ 18h   ; 32-bit code, based at this start-up
SEL_CODE16 equ 20h   ; 16-bit code, based at this start-up, for the way back to real mode
SEL_DATA16 equ 28h   ; 16-bit data with real-mode limits
SEL_VCPI   equ 30h   ; VCPI: the manager's three descriptors, its code first
SEL_TSS    equ 48h   ; VCPI: the task state segment that function DE0Ch loads

IDT_VECTORS equ 78h  ; the exceptions and both interrupt controllers' default vectors

IMAGE_ALIGN equ 4096
STACK_BYTES equ 2048

section header start=0 vstart=0
  db 'MZ'
  dw file_bytes % 512
  dw (file_bytes + 511) / 512
  dw 0                              ; no relocations
  dw 2                              ; header paragraphs
  dw (IMAGE_ALIGN + 15) / 16        ; at least room to align the image; the rest is asked for
  dw 0FFFFh                         ; all the memory there is, given back at start
  dw 0                              ; SS: the start-up's own segment
  dw stack_top
  dw 0
  dw start
  dw 0
  dw 1Ch
  dw 0
  times 32 - ($ - $$) db 0

section stub follows=header vstart=0 align=16
stub_start:

start:
  mov ax, cs
  mov ds, ax
  mov [psp_segment], es
  mov [stub_segment], ax

  ; An 8086 or 80186 keeps FLAGS bits 12-15 set; an 80286 in real mode keeps them clear.
  pushf
  pop ax
  mov cx, ax
  and ax, 0FFFh
  push ax
  popf
  pushf
  pop ax
  and ax, 0F000h
  cmp ax, 0F000h
  je no_386
  mov ax, cx
  or ax, 0F000h
  push ax
  popf
  pushf
  pop ax
  test ax, 0F000h
  jz no_386
  push cx
  popf

cpu 386
  ; The floating-point unit: a reset clears its status word and sets the control word's
  ; exception masks; without a unit neither reads back.
  fninit
  mov word [fpu_word], 5A5Ah
  fnstsw [fpu_word]
  cmp word [fpu_word], 0
  jne no_fpu
  fnstcw [fpu_word]
  mov ax, [fpu_word]
  and ax, 103Fh
  cmp ax, 003Fh
  jne no_fpu

  ; Protection enabled while DOS runs: a memory manager or a DPMI host holds the processor in
  ; virtual-8086 mode. A DPMI host says so through interrupt 2Fh function 1687h; the start-up
  ; goes on only with a manager that answers VCPI.
  smsw ax
  test al, 1
  jz .mode_known
  mov ax, 1687h
  int 2Fh
  test ax, ax
  jz dpmi_host
  call find_vcpi
  jc held
  mov byte [vcpi], 1
.mode_known:

  ; Memory: the start-up, the image moved up to its page boundary, and its zero storage. DOS gave
  ; the program the largest free block; what it does not need goes back.
  movzx eax, word [stub_segment]
  shl eax, 4
  mov [stub_base], eax
  add eax, image_offset
  mov [image_source], eax
  mov ebx, eax
  add ebx, IMAGE_ALIGN - 1
  and ebx, -IMAGE_ALIGN
  mov [image_base], ebx
  mov edx, ebx
  add edx, [image_offset + 12]       ; the image's memory size (its header)
  cmp byte [vcpi], 0
  je .sized
  ; Under VCPI the page directory and the first page table follow, at a page boundary.
  add edx, 4095
  and edx, -4096
  mov [tables_base], edx
  add edx, 2 * 4096
.sized:
  mov [image_top], edx
  add edx, 15
  shr edx, 4                         ; paragraphs up to the end of the image's memory
  movzx eax, word [psp_segment]
  sub edx, eax
  cmp edx, 0FFFFh
  ja no_memory
  mov bx, dx
  mov es, [psp_segment]
  mov ah, 4Ah
  int 21h
  jc no_memory
  cmp dword [image_top], 0A0000h
  ja no_memory

  ; The descriptors based at this start-up, and the tables' addresses.
  mov eax, [stub_base]
  mov di, gdt + SEL_STUB32
  call set_base
  mov di, gdt + SEL_CODE16
  call set_base
  mov di, gdt + SEL_DATA16
  call set_base
  mov eax, [stub_base]
  add eax, gdt
  mov [gdtr + 2], eax
  mov eax, [stub_base]
  add eax, idt
  mov [pm_idtr + 2], eax
  mov eax, [stub_base]
  add eax, link
  mov [link_address], eax
  mov ax, [psp_segment]
  mov [link + link_psp], ax
  ; The memory manager the program runs under, for its reports: 2 through VCPI, 1 beside an XMS
  ; driver alone (HIMEM.SYS: interrupt 2Fh function 4300h answers 80h), 0 with none.
  mov ax, 4300h
  int 2Fh
  xor bx, bx
  cmp al, 80h
  jne .no_xms
  mov bl, 1
.no_xms:
  cmp byte [vcpi], 0
  je .manager_known
  mov bl, 2
.manager_known:
  mov [link + link_manager], bx
  mov word [real_entry + 2], cs
  cmp byte [vcpi], 0
  jne enter_through_vcpi

  cli
  lgdt [gdtr]
  lidt [pm_idtr]
  mov eax, cr0
  or al, 1
  mov cr0, eax
  jmp dword SEL_STUB32:enter_image

; Sets the base of the descriptor at DS:DI to EAX.
set_base:
  mov [di + 2], ax
  ror eax, 16
  mov [di + 4], al
  mov [di + 7], ah
  ror eax, 16
  ret

; Carry clear when an EMM answers VCPI (function DE00h) and maps the interrupt controllers where
; the start-up's interrupt table expects them (function DE0Ah: 08h and 70h). Interrupt 67h is
; raised only when its vector points at a driver named EMMXXXX0 (or EMMQXXX0, with no page frame),
; or such a device opens.
find_vcpi:
  xor ax, ax
  mov es, ax
  mov es, [es:67h * 4 + 2]
  cmp dword [es:0Eh], 'XXX0'
  jne .open
  cmp dword [es:0Ah], 'EMMX'
  je .emm
  cmp dword [es:0Ah], 'EMMQ'
  je .emm
.open:
  mov dx, emm_device
  mov ax, 3D00h
  int 21h
  jc .none
  mov bx, ax
  mov ax, 4400h                      ; a device, not a file of that name
  int 21h
  pushf
  mov ah, 3Eh
  int 21h
  popf
  jc .none
  test dl, 80h
  jz .none
.emm:
  mov ax, 0DE00h
  int 67h
  test ah, ah
  jnz .none
  mov ax, 0DE0Ah
  int 67h
  test ah, ah
  jnz .none
  cmp bx, 8
  jne .none
  cmp cx, 70h
  jne .none
  clc
  ret
.none:
  stc
  ret

; Protected mode through VCPI: the manager's first page table and descriptors (function DE01h),
; the page directory over it, both by their physical addresses (function DE06h), the task state
; segment, then the switch (function DE0Ch), to enter_image.
enter_through_vcpi:
  mov eax, [tables_base]
  shr eax, 4
  mov es, ax
  xor di, di
  mov cx, 2 * 4096 / 2
  xor ax, ax
  cld
  rep stosw
  mov di, 4096
  mov si, gdt + SEL_VCPI
  mov ax, 0DE01h
  int 67h
  test ah, ah
  jnz held
  mov [vcpi_entry], ebx
  mov ecx, [tables_base]
  shr ecx, 12
  push cx
  mov ax, 0DE06h
  int 67h
  pop cx
  test ah, ah
  jnz held
  mov [vcpi_switch + switch_cr3], edx
  inc cx
  mov ax, 0DE06h
  int 67h
  test ah, ah
  jnz held
  and dx, 0F000h
  or dl, 27h                         ; present, writable, user, accessed
  mov eax, [tables_base]
  shr eax, 4
  mov es, ax
  mov [es:0], edx
  mov eax, [stub_base]
  add eax, tss
  mov di, gdt + SEL_TSS
  call set_base
  mov eax, [stub_base]
  add eax, gdtr
  mov [vcpi_switch + switch_gdtr], eax
  mov eax, [stub_base]
  add eax, pm_idtr
  mov [vcpi_switch + switch_idtr], eax
  mov eax, [stub_base]
  add eax, vcpi_switch
  mov [vcpi_switch_address], eax
  mov dword [vcpi_switch + switch_eip], enter_image
  cli
  mov esi, eax
  mov ax, 0DE0Ch
  int 67h
  jmp held                           ; the switch returns only where it failed

cpu 8086
no_386:
  mov bx, failure_no_386
  jmp stop
cpu 386
no_fpu:
  mov bx, failure_no_fpu
  jmp stop
dpmi_host:
  mov bx, failure_dpmi
  jmp stop
held:
  mov bx, failure_held
  jmp stop
no_memory:
  mov bx, failure_no_memory
  jmp stop

cpu 8086
; Writes the message of the failure record at DS:BX (startup_failures.inc: the status, the
; message's length, the message) to standard error and ends the process with its status.
stop:
  mov al, [bx]
  push ax
  mov cx, [bx + 1]
  lea dx, [bx + 3]
  mov bx, 2
  mov ah, 40h
  int 21h
  pop ax
  mov ah, 4Ch
  int 21h
cpu 386

%include "startup_failures.inc"

; Every data segment register flat.
%macro load_flat_data 0
  mov ax, SEL_DATA32
  mov ds, ax
  mov es, ax
  mov fs, ax
  mov gs, ax
  mov ss, ax
%endmacro

;--------------------------------------------------------------------------------------------------
; 32-bit code, in the segment based at this start-up: nasm's offsets are its addresses.
bits 32

enter_image:
  load_flat_data
  ; The image moves up to its page boundary: from the end down, as the two may overlap.
  mov esi, [cs:image_source]
  mov edi, [cs:image_base]
  mov ecx, [esi + 8]                 ; its file size
  lea esi, [esi + ecx - 1]
  lea edi, [edi + ecx - 1]
  std
  rep movsb
  cld
  ; Its zero storage.
  mov ebx, [cs:image_base]
  mov edi, [ebx + 8]
  mov ecx, [ebx + 12]
  sub ecx, edi
  add edi, ebx
  xor eax, eax
  rep stosb
  ; Its relocations: each names a word that holds an address relative to the image's start.
  mov esi, [ebx + 16]
  mov ecx, [ebx + 20]
  add esi, ebx
  add ecx, ebx
.relocate:
  cmp esi, ecx
  jae .relocated
  mov edx, [esi]
  add [ebx + edx], ebx
  add esi, 8
  jmp .relocate
.relocated:
  mov esp, [ebx + 24]                ; its stack's top
  add esp, ebx
  sub esp, 12
  push dword [cs:link_address]
  push dword 0                       ; the entry never returns
  mov eax, [ebx + 4]
  add eax, ebx
  push dword SEL_CODE32
  push eax
  sti
  retf

; The far call of the program: DOS function in link's registers.
link_call:
  cli
  pushad
  mov ebp, [cs:stub_base]
  mov byte [ebp + real_task], 0
  jmp to_real

; The hardware interrupts and the exceptions, by vector.
%assign vector 0
%rep IDT_VECTORS
vector_entry_ %+ vector:
  push dword vector
  jmp near vector_common
%assign vector vector + 1
%endrep

vector_common:
  push eax
  mov eax, [esp + 4]
  cmp eax, 70h
  jae .interrupt
  cmp eax, 10h
  jae .exception
  cmp eax, 0Fh
  je .interrupt                      ; no processor exception has vector 15
  cmp eax, 8
  jb .exception
  ; Vectors 8 to 14 are the first controller's interrupts and also processor exceptions: the
  ; controller's in-service register tells which.
  push ecx
  movzx ecx, al
  sub ecx, 8
  mov al, 0Bh
  out 20h, al
  in al, 20h
  bt eax, ecx
  mov al, 0Ah                        ; back to reading the request register
  out 20h, al
  pop ecx
  jnc .exception
.interrupt:
  pop eax
  pushad
  mov ebp, [cs:stub_base]            ; DS is flat: the start-up's variables at this base
  mov eax, [esp + 32]
  mov eax, [eax * 4]                 ; the real-mode vector
  mov [ebp + real_target], eax
  mov byte [ebp + real_task], 1
  jmp to_real
.exception:
  pop eax
  pushad
  mov ebp, [cs:stub_base]
  mov eax, [esp + 32]
  mov [ebp + real_target], eax
  mov byte [ebp + real_task], 2
  jmp to_real

to_real:
  mov [ebp + saved_esp], esp
  cmp byte [ebp + vcpi], 0
  jne .vcpi
  jmp SEL_CODE16:to_real16
.vcpi:
  ; Back to virtual-8086 mode at in_real through the manager: the frame of its entry, every
  ; segment register the start-up's, interrupts off.
  movzx eax, word [ebp + stub_segment]
  push eax                           ; GS
  push eax                           ; FS
  push eax                           ; DS
  push eax                           ; ES
  push eax                           ; SS
  push dword stack_top               ; ESP
  push dword 2                       ; EFLAGS
  push eax                           ; CS
  push dword in_real                 ; EIP
  mov ax, 0DE0Ch
  call far [ebp + vcpi_entry]

;--------------------------------------------------------------------------------------------------
bits 16
to_real16:
  mov ax, SEL_DATA16
  mov ds, ax
  mov es, ax
  mov fs, ax
  mov gs, ax
  mov ss, ax
  mov eax, cr0
  and al, 0FEh
  mov cr0, eax
  jmp far [cs:real_entry]

in_real:
  mov ax, cs
  mov ds, ax
  mov es, ax
  mov ss, ax
  mov sp, stack_top
  cmp byte [vcpi], 0
  jne .tables_kept                   ; the manager's, in virtual-8086 mode
  lidt [real_idtr]
.tables_kept:
  cmp byte [real_task], 1
  je .interrupt
  ja .exception
  ; A DOS call with link's registers.
  mov eax, [link + link_eax]
  mov ebx, [link + link_ebx]
  mov ecx, [link + link_ecx]
  mov edx, [link + link_edx]
  mov esi, [link + link_esi]
  mov edi, [link + link_edi]
  mov es, [link + link_es]
  mov ds, [cs:link + link_ds]
  sti
  int 21h
  cli
  mov [cs:link + link_eax], eax
  mov [cs:link + link_ebx], ebx
  mov [cs:link + link_ecx], ecx
  mov [cs:link + link_edx], edx
  mov [cs:link + link_esi], esi
  mov [cs:link + link_edi], edi
  mov [cs:link + link_es], es
  mov [cs:link + link_ds], ds
  pushf
  pop word [cs:link + link_flags]
  jmp to_protected
.interrupt:
  ; As the processor raises it: flags pushed, interrupts off, to the handler of the vector.
  pushf
  call far [real_target]
  jmp to_protected
.exception:
  mov al, [real_target]
  mov ah, al
  shr ah, 4
  and al, 0Fh
  add ax, 3030h
  cmp ah, '9'
  jbe .high_digit
  add ah, 7
.high_digit:
  cmp al, '9'
  jbe .low_digit
  add al, 7
.low_digit:
  mov [exception_digits], ah
  mov [exception_digits + 1], al
  sti
  mov bx, failure_exception
  jmp stop

to_protected:
  cli
  mov ax, cs
  mov ds, ax
  cmp byte [vcpi], 0
  jne .vcpi
  lgdt [gdtr]
  lidt [pm_idtr]
  mov eax, cr0
  or al, 1
  mov cr0, eax
  jmp dword SEL_STUB32:back_in_protected
.vcpi:
  ; Function DE0Ch loads the task register, which refuses a busy task state segment.
  and byte [gdt + SEL_TSS + 5], 0FDh
  mov dword [vcpi_switch + switch_eip], back_in_protected
  mov esi, [vcpi_switch_address]
  mov ax, 0DE0Ch
  int 67h

;--------------------------------------------------------------------------------------------------
bits 32
back_in_protected:
  load_flat_data
  mov esp, [cs:saved_esp]
  cmp byte [cs:real_task], 0
  jne .from_interrupt
  popad
  sti
  retf
.from_interrupt:
  popad
  add esp, 4
  iretd

;--------------------------------------------------------------------------------------------------
; Data.
align 8
gdt:
  dq 0
  dw 0FFFFh, 0
  db 0, 9Ah, 0CFh, 0                 ; SEL_CODE32
  dw 0FFFFh, 0
  db 0, 92h, 0CFh, 0                 ; SEL_DATA32
  dw 0FFFFh, 0
  db 0, 9Ah, 0CFh, 0                 ; SEL_STUB32
  dw 0FFFFh, 0
  db 0, 9Ah, 0, 0                    ; SEL_CODE16
  dw 0FFFFh, 0
  db 0, 92h, 0, 0                    ; SEL_DATA16
  times 3 dq 0                       ; SEL_VCPI: the manager's (function DE01h)
  dw tss_end - tss - 1, 0
  db 0, 89h, 0, 0                    ; SEL_TSS
gdt_end:

align 8
idt:
%assign vector 0
%rep IDT_VECTORS
  dw vector_entry_ %+ vector, SEL_STUB32, 8E00h, 0
%assign vector vector + 1
%endrep

gdtr:     dw gdt_end - gdt - 1
          dd 0
pm_idtr:  dw IDT_VECTORS * 8 - 1
          dd 0
real_idtr: dw 3FFh
          dd 0

; The registers of a DOS call, as the program's DosLink reads them.
align 4
link_eax   equ 0
link_ebx   equ 4
link_ecx   equ 8
link_edx   equ 12
link_esi   equ 16
link_edi   equ 20
link_ds    equ 24
link_es    equ 26
link_flags equ 28
link_manager equ 30
link_far   equ 32
link_psp   equ 40
link:
  times 8 dd 0
  dd link_call
  dw SEL_STUB32, 0
  dw 0, 0

; VCPI: function DE0Ch's registers, and the manager's protected-mode entry (function DE01h).
switch_cr3  equ 0
switch_gdtr equ 4
switch_idtr equ 8
switch_eip  equ 16
align 4
vcpi_switch:
  dd 0                               ; CR3: the page directory's physical address
  dd 0, 0                            ; the linear addresses of gdtr and pm_idtr
  dw 0, SEL_TSS                      ; LDTR (none), TR
  dd 0                               ; EIP: enter_image, then back_in_protected
  dw SEL_STUB32                      ; CS
align 4
vcpi_entry:   dd 0
              dw SEL_VCPI
align 4
vcpi_switch_address: dd 0
tables_base:  dd 0
vcpi:         db 0
emm_device:   db 'EMMXXXX0', 0

; The task state segment: only its descriptor's existence counts, as the start-up runs at
; privilege 0 throughout.
align 4
tss:
  times 104 db 0
tss_end:

real_entry:   dw in_real, 0
real_target:  dd 0
real_task:    db 0
align 4
saved_esp:    dd 0
link_address: dd 0
stub_base:    dd 0
image_source: dd 0
image_base:   dd 0
image_top:    dd 0
psp_segment:  dw 0
stub_segment: dw 0
fpu_word:     dw 0

align 16
stack:
  times STACK_BYTES db 0
stack_top:

align 16
image_offset:

section image follows=stub vstart=0 align=16
image_start:
  incbin IMAGE
image_end:

file_bytes equ 32 + (image_offset - stub_start) + (image_end - image_start)
