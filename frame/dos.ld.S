/* Lays out a real-mode MZ program and writes its header.
 *
 * Memory of the loaded program, one DOS block:
 *
 *   PSP | resident code (CS:0) | data (DS = SS = ES, from 0): the 256-byte
 *   IdString slot, resident constants and variables | stack
 *
 * The data segment is CS + __code_paras, a link-time constant, so the file
 * needs no relocations.  The header asks for exactly the space beyond the
 * image (minimum = maximum extra allocation), so the block DOS gives the
 * program ends where the stack ends, and that block is what stays resident.
 *
 * Start-up runs once.  Its code, constants and variables (every object
 * not named resident_*.o, and sections named .transient.*) are loaded into
 * the bottom of the stack area, which nothing else uses before going
 * resident: the foreground stack grows down from the top, and the
 * interrupt work, which runs on the bottom 512 bytes, cannot start before
 * the timer vector is hooked, the last thing start-up does (its code is
 * placed above those 512 bytes).  Once resident, only resident_*.o is
 * needed: the handlers call no DOS service.
 *
 * Where the start-up part does not fit beside the foreground stack, parts
 * of it stay in the resident part instead (STARTUP_FIT and
 * INSTALL_RESIDENT, see SPILL below); cmake/link_dos.sh tries every choice
 * and keeps the one that fits with the smallest resident part.
 *
 * ld links an ELF file (it collects unused sections only there); objcopy
 * then writes its loaded sections as the .EXE.
 */
OUTPUT_FORMAT(elf32-i386)
ENTRY(_start)

/* Bit n-1 of STARTUP_FIT keeps part n of the start-up code in the
 * resident part, besides resident_*.o:
 *   1  all constants          2  the program's own start-up code
 *   3  the command-line words and numbers    4  the banner
 *   5  detection              6  everything
 * and with INSTALL_RESIDENT the last installation steps and the DOS
 * doorway stay resident too (else they lie above the interrupt stack). */
#define SPILL(n) ((STARTUP_FIT >> ((n) - 1)) & 1)

HEADER_BYTES = 32;
TICK_STACK_BYTES = 512;
MAIN_STACK_BYTES = 512;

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

  /* ---- resident ---- */
  .text 0 : AT(HEADER_BYTES)
  {
    *resident_*.o(.text .text.*)
#if INSTALL_RESIDENT
    *frame_install.o(.text .text.*)
    *frame_doorway.o(.text .text.*)
#endif
#if SPILL(6)
    *(.text .text.*)
#endif
#if SPILL(2)
    EXCLUDE_FILE(*frame_*.o) *(.text .text.*)
#endif
#if SPILL(3)
    *frame_words.o(.text .text.*)
#endif
#if SPILL(4)
    *frame_banner.o(.text .text.*)
#endif
#if SPILL(5)
    *frame_arena.o(.text .text.*)
#endif
    . = ALIGN(16);
  }
  __code_paras = SIZEOF(.text) / 16;

  .data 0 : AT(HEADER_BYTES + SIZEOF(.text))
  {
    KEEP(*(.idstring))
    ASSERT(. == 256, "IdString must fill the 256-byte slot at data offset 0");
    *resident_*.o(.rodata .rodata.* .data .data.*)
#if SPILL(1)
    *(.rodata .rodata.* .data .data.*)
#endif
  }

  /* Zeros in the file: the start-up part is loaded after it. */
  .bss (NOLOAD) :
  {
    __bss_start = .;
    *resident_*.o(.bss .bss.* COMMON)
#if SPILL(6)
    *(.bss .bss.* COMMON)
#endif
    __bss_end = .;
    . = ALIGN(16);
  }
  __stack_bottom = .;
  __tick_stack_top = __stack_bottom + TICK_STACK_BYTES;
  __stack_top = __stack_bottom + STACK_SIZE;

  /* ---- start-up, inside the stack area ---- */
  .ttext (__code_paras * 16 + __stack_bottom) : AT(HEADER_BYTES + __code_paras * 16 + __stack_bottom)
  {
    KEEP(*(.transient.start))
    *(.transient.*)
    EXCLUDE_FILE(*frame_install.o *frame_doorway.o) *(.text .text.*)
#if !INSTALL_RESIDENT
    /* What runs after the timer vector is hooked lies above the interrupt
       work's stack. */
    . = MAX(., TICK_STACK_BYTES);      /* offsets here count from the section */
    __install_start = .;
    *frame_install.o(.text .text.*)
    *frame_doorway.o(.text .text.*)
#endif
  }
  .tdata (__stack_bottom + SIZEOF(.ttext)) : AT(HEADER_BYTES + __code_paras * 16 + __stack_bottom + SIZEOF(.ttext))
  {
    *(.rodata .rodata.* .data .data.*)
  }
  .tbss (__stack_bottom + SIZEOF(.ttext) + SIZEOF(.tdata)) (NOLOAD) :
  {
    __tbss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    __tbss_end = .;
  }
  __transient_end = .;
#if !INSTALL_RESIDENT
  ASSERT(__install_start >= __code_paras * 16 + __tick_stack_top,
         "the last installation steps must lie above the interrupt stack")
#endif

  __resident_bytes = __code_paras * 16 + __stack_bottom;   /* code and variables */
  __file_bytes = ((HEADER_BYTES + __code_paras * 16 + __stack_bottom + SIZEOF(.ttext) + SIZEOF(.tdata) + 511) / 512) * 512;
  __block_paras = __code_paras + (__stack_top + 15) / 16;
  __loaded_paras = (__file_bytes - HEADER_BYTES) / 16;
  __extra_paras = __block_paras - __loaded_paras;

  ASSERT(__stack_top <= 0x10000, "data and stack must fit one segment")
  ASSERT(__file_bytes - HEADER_BYTES <= __block_paras * 16,
         "file padding must not reach past the stack")
  ASSERT(__transient_end + MAIN_STACK_BYTES <= __stack_top,
         "start-up part too large: it leaves the foreground too little stack")

#ifdef TICK_WORK
  ASSERT(TICK_WORK < SIZEOF(.text),
         "the per-tick work must be resident: list its file under RESIDENT in add_dos_program, with the state it uses")
#endif

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) *(.gnu*) *(.rel*) }
}
