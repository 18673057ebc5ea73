/* Lays out a real-mode MZ program and writes its header.
 *
 * Memory of the loaded program, one DOS block:
 *
 *   PSP | resident code (CS:0) | data (DS = SS = ES, from 0): the 256-byte
 *   IdString slot, resident constants and variables | stack | start-up
 *   part: its code, constants and variables
 *
 * The data segment is CS + __code_paras, a link-time constant, so the file
 * needs no relocations.  The header asks for exactly the memory the file
 * does not hold (minimum = maximum extra allocation): the start-up part's
 * variables, and with ONE_PART (a program that never stays resident) the
 * variables and the stack.
 *
 * Start-up runs once, on the program's own stack from its top; its part
 * (every object not named resident_*.o, and sections named .transient.*)
 * lies above the stack, where no push can reach it.  Going resident keeps
 * the PSP through the end of the stack (__resident_paras) and gives the
 * start-up part back.  Once resident, only resident_*.o is needed: the
 * handlers call no DOS service, and the interrupt work takes the whole
 * stack but its top FINAL_STACK_BYTES, where the last step
 * (SetVectorAndStayResident) runs while a tick may already come.
 *
 * ld links an ELF file (it collects unused sections only there); objcopy
 * then writes its loaded sections as the .EXE.
 */
OUTPUT_FORMAT(elf32-i386)
ENTRY(_start)

HEADER_BYTES = 32;
FINAL_STACK_BYTES = 256;   /* the last step, and the interrupts that come meanwhile */
TICK_HEADROOM = 2048;      /* for other programs' handlers below the work */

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
#ifdef ONE_PART
    KEEP(*(.transient.*))
#endif
    . = ALIGN(16);
  }
  __code_paras = SIZEOF(.text) / 16;

  /* The IdString slot: the length byte and the characters, then zeros to
     offset 256. */
  .idstring 0 : AT(HEADER_BYTES + SIZEOF(.text))
  {
    IdString = .;
    KEEP(*(.idstring))
    . = 256;
  }

  .data 256 : AT(HEADER_BYTES + SIZEOF(.text) + 256)
  {
    *resident_*.o(.rodata .rodata.* .data .data.*)
  }

  /* Zeros: in the file where the start-up part follows. */
  .bss (256 + SIZEOF(.data)) (NOLOAD) :
  {
    __bss_start = .;
    *resident_*.o(.bss .bss.* COMMON)
    __bss_end = .;
    . = ALIGN(16);
  }
  __stack_bottom = .;
  __stack_top = __stack_bottom + STACK_SIZE;
  __tick_stack_top = __stack_top - FINAL_STACK_BYTES;
  __resident_paras = 0x10 + __code_paras + (__stack_top + 15) / 16;   /* from the PSP */

  /* ---- start-up, above the stack ---- */
  .ttext (__code_paras * 16 + __stack_top) : AT(HEADER_BYTES + __code_paras * 16 + __stack_top)
  {
    KEEP(*(.transient.start))
    *(.transient.*)
    *(.text .text.*)
  }
  .tdata (__stack_top + SIZEOF(.ttext)) : AT(HEADER_BYTES + __code_paras * 16 + __stack_top + SIZEOF(.ttext))
  {
    *(.rodata .rodata.* .data .data.*)
  }
  __tdata_end = __stack_top + SIZEOF(.ttext) + SIZEOF(.tdata);
  /* Start-up's variables: not in the file. */
  .tbss (__tdata_end) (NOLOAD) :
  {
    __tbss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    __tbss_end = .;
  }
  __startup_end = __tbss_end;
  /* The variables that lie beyond the file, which the entry code clears:
     DOS hands that memory over as it finds it. */
#ifdef ONE_PART
  __zero_start = __bss_start;
  __zero_bytes = __bss_end - __bss_start;
#else
  __zero_start = __tbss_start;
  __zero_bytes = __tbss_end - __tbss_start;
#endif

  /* The saved vectors as CS sees them: the handlers pass interrupts on
     through these before (or without) loading DS. */
  __cs_OldInt1C = DEFINED(OldInt1C) ? OldInt1C + __code_paras * 16 : 0;
  __cs_OldInt09 = DEFINED(OldInt09) ? OldInt09 + __code_paras * 16 : 0;
#ifdef ONE_PART
  __file_end = __bss_start;
#else
  __file_end = __tdata_end;
#endif
  __file_bytes = ((HEADER_BYTES + __code_paras * 16 + __file_end + 511) / 512) * 512;
  /* The block DOS gives, from the PSP: through the start-up part, and at
     least one paragraph beyond the file.  DOS reads a header that asks for
     no extra memory at all (minimum and maximum 0) as "load high", and puts
     the program at the top of the largest block, which it then keeps whole. */
  __image_paras = (__file_bytes - HEADER_BYTES) / 16;
  __load_paras = 0x10 + MAX(__code_paras + (__startup_end + 15) / 16, __image_paras + 1);
  __extra_paras = __load_paras - 0x10 - __image_paras;

  ASSERT(__startup_end <= 0x10000, "data, stack and start-up must fit one segment")
  ASSERT(__code_paras * 16 + __stack_top + SIZEOF(.ttext) <= 0x10000,
         "start-up's code must lie inside the code segment")
  ASSERT(__file_end <= __startup_end, "the file must not reach past the start-up part")
#ifdef TICK_WORK
  ASSERT(__tick_stack_top - __stack_bottom >= TICK_HEADROOM + 128,
         "the interrupt work's stack leaves too little room below it")
  ASSERT(TICK_WORK < SIZEOF(.text),
         "the per-tick work must be resident: list its file under RESIDENT in add_dos_program, with the state it uses")
#endif

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) *(.gnu*) *(.rel*) }
}
