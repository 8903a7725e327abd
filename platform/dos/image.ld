/* The 32-bit image of a DOS program: one flat binary linked at address 0, which the real-mode
   start-up (stub.asm) moves to a page boundary and relocates. It begins with a header the
   start-up reads: a mark, the entry, the file size, the memory size, the relocations' bounds
   and the stack's top, each an offset from the image's start. */
ENTRY(trivelox_entry)
SECTIONS
{
  . = 0;
  .header : {
    LONG(0x454D4954)
    LONG(trivelox_entry)
    LONG(__image_file_end)
    LONG(__image_memory_end)
    LONG(__relocations_start)
    LONG(__relocations_end)
    LONG(__stack_top)
  }
  .text : { *(.text.trivelox_entry) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  .init_array : { KEEP(*(.init_array .init_array.* .ctors .ctors.*)) }
  .got : { *(.got .got.plt) }
  .rel.dyn : {
    __relocations_start = .;
    *(.rel.dyn .rel.*)
    __relocations_end = .;
  }
  . = ALIGN(16);
  __image_file_end = .;
  .bss (NOLOAD) : {
    *(.bss .bss.* COMMON)
    . = ALIGN(16);
    . += 65536;
    __stack_top = .;
  }
  __image_memory_end = .;
  /DISCARD/ : { *(.dynamic .dynsym .dynstr .hash .gnu.hash .interp .note.* .comment .eh_frame*
                 .gnu.version* .fini_array*) }
}
