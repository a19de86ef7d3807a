/* A .COM program: one segment holding the PSP (0-FFh), the image from
 * 100h, .bss, the stack and, above the stack, the heap that grows as the
 * program asks for memory. objcopy -O binary keeps the image alone. */
OUTPUT_FORMAT("elf32-i386")
ENTRY(_start)

/* The deepest call chain, WENDMARK_CHARSET's at start-up, takes 7.6 KiB,
 * and no case of the suite more than 6.3 KiB; the rest is for the interrupt
 * handlers and resident programs that run on whatever stack is in use. */
STACK_SIZE = 9K;

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.text.start))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
  }
  .data : { *(.data .data.*) }
  __image_end = .;
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    __bss_end = .;
  }
  . = ALIGN(16);
  __stack_bottom = .;
  . += STACK_SIZE;
  __stack_top = .;
  __heap_start = .;
  __start_paragraphs = ABSOLUTE((__heap_start + 15) / 16);
  ASSERT(__heap_start < 0xF000, "the program does not fit its 64 KiB segment")

  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.fini_array*) }
}
