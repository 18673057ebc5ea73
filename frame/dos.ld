/* Lays out a real-mode MZ program and writes its header.
 *
 * Memory of the loaded program, one DOS block:
 *   PSP (256 bytes) | code (CS, offset 0) | data (DS = SS = ES, offset 0):
 *   the 256-byte IdString slot, constants, variables, .bss, then the stack.
 * The data segment is CS + __code_paras, a link-time constant, so the file
 * needs no relocations.  The header asks for exactly the space beyond the
 * image (minimum = maximum extra allocation), so the block DOS gives the
 * program ends where the stack ends.
 */
OUTPUT_FORMAT(elf32-i386)
ENTRY(_start)

HEADER_BYTES = 32;
TICK_STACK_BYTES = 512;

SECTIONS
{
  .header 0 : AT(0)
  {
    SHORT(0x5A4D)                         /* "MZ" */
    SHORT(__file_bytes % 512)             /* bytes in the last page, 0 = whole */
    SHORT(__file_bytes / 512)             /* pages in the file */
    SHORT(0)                              /* relocations */
    SHORT(HEADER_BYTES / 16)              /* header paragraphs */
    SHORT(__extra_paras)                  /* minimum extra allocation */
    SHORT(__extra_paras)                  /* maximum extra allocation */
    SHORT(__code_paras)                   /* SS, relative to the load segment */
    SHORT(__stack_top)                    /* SP */
    SHORT(0)                              /* checksum */
    SHORT(_start)                         /* IP */
    SHORT(0)                              /* CS, relative to the load segment */
    SHORT(0x1C)                           /* relocation table offset */
    SHORT(0)                              /* overlay */
    LONG(0)
  }

  .text 0 : AT(HEADER_BYTES)
  {
    KEEP(*(.text.start))
    *(.text .text.*)
    . = ALIGN(16);
  }
  __code_paras = SIZEOF(.text) / 16;

  .data 0 : AT(HEADER_BYTES + SIZEOF(.text))
  {
    KEEP(*(.idstring))
    ASSERT(. == 256, "IdString must fill the 256-byte slot at data offset 0");
    *(.rodata .rodata.*)
    *(.data .data.*)
  }
  __data_bytes = SIZEOF(.data);

  .bss (NOLOAD) :
  {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    __bss_end = .;
    . = ALIGN(16);
    __stack_bottom = .;
    /* Interrupt work runs on the lowest part of the program's stack: by
       the time a handler is hooked the foreground uses only the top. */
    __tick_stack_top = __stack_bottom + TICK_STACK_BYTES;
    . += STACK_SIZE;
    __stack_top = .;
  }

  __image_bytes = SIZEOF(.text) + __data_bytes;
  __file_bytes = ((HEADER_BYTES + __image_bytes + 511) / 512) * 512;
  __block_paras = __code_paras + __stack_top / 16;
  __loaded_paras = (__file_bytes - HEADER_BYTES) / 16;
  __extra_paras = __block_paras - __loaded_paras;

  ASSERT(__stack_top <= 0x10000, "data and stack must fit one segment")
  ASSERT(__file_bytes - HEADER_BYTES <= __block_paras * 16,
         "file padding must not reach past the stack")
  ASSERT(STACK_SIZE > TICK_STACK_BYTES, "stack too small")

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) *(.gnu*) *(.rel*) }
}
