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
 * resident: start-up itself runs on room that DOS lends above the block
 * (_start, entry.S), or, where DOS has none to lend, on the top of the
 * stack area.  Once resident, only resident_*.o is needed: the
 * handlers call no DOS service, and the interrupt work takes the whole
 * stack area but its top FINAL_STACK_BYTES, where the last step
 * (SetVectorAndStayResident, resident) runs while a tick may already come.
 *
 * Where the start-up part does not fit beside the stack that start-up
 * needs when DOS lends nothing, cmake/link_dos.sh first lays what fills
 * them best into the zeros of the IdString slot (tail-text.ld and
 * tail-data.ld, below), and then keeps the fewest remaining bytes in the
 * resident part (spill-text.ld, spill-data.ld and spill-bss.ld); this
 * script includes those lists.
 *
 * ld links an ELF file (it collects unused sections only there); objcopy
 * then writes its loaded sections as the .EXE.
 */
OUTPUT_FORMAT(elf32-i386)
ENTRY(_start)

HEADER_BYTES = 32;
FINAL_STACK_BYTES = 256;   /* the last step, and the interrupts that come meanwhile */
MAIN_STACK_BYTES = 296;    /* start-up's stack when DOS has no room anywhere */
TICK_HEADROOM = 2048;      /* for other programs' handlers below the work */
/* The room start-up asks DOS to lend above the block (entry.S): its own
   deepest use, a few hundred bytes, plus 2 KiB for other programs'
   interrupt handlers and for what DOS and the BIOS push meanwhile. */
LENT_PARAS = 176;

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
    INCLUDE spill-text.ld
    . = ALIGN(16);
  }
  __code_paras = SIZEOF(.text) / 16;

  /* The IdString slot: the length byte and the characters, then zeros to
     offset 256.  Until the program goes resident the zeros are free room,
     which start-up may use for code and constants (tail-*.ld, from
     link_dos.sh); the last step, SetVectorAndStayResident, clears it
     again.  Only programs that go resident that way may use it. */
  .idstring 0 : AT(HEADER_BYTES + SIZEOF(.text))
  {
    IdString = .;
    KEEP(*(.idstring))
  }
  __id_tail = SIZEOF(.idstring);
  .idtext (__code_paras * 16 + __id_tail) : AT(HEADER_BYTES + SIZEOF(.text) + __id_tail)
  {
    INCLUDE tail-text.ld
  }
  .iddata (__id_tail + SIZEOF(.idtext)) : AT(HEADER_BYTES + SIZEOF(.text) + __id_tail + SIZEOF(.idtext))
  {
    INCLUDE tail-data.ld
  }
  __id_tail_used = SIZEOF(.idtext) + SIZEOF(.iddata);
  __id_tail_room = 256 - __id_tail;
  ASSERT(__id_tail_used <= __id_tail_room, "start-up's part in the IdString slot overruns it")

  .data 256 : AT(HEADER_BYTES + SIZEOF(.text) + 256)
  {
    *resident_*.o(.rodata .rodata.* .data .data.*)
    INCLUDE spill-data.ld
  }

  /* Zeros in the file: the start-up part is loaded after it. */
  .bss (256 + SIZEOF(.data)) (NOLOAD) :
  {
    __bss_start = .;
    *resident_*.o(.bss .bss.* COMMON)
    INCLUDE spill-bss.ld
    __bss_end = .;
    . = ALIGN(16);
  }
  __stack_bottom = .;
  __tick_stack_top = __stack_top - FINAL_STACK_BYTES;
  __stack_top = __stack_bottom + STACK_SIZE;

  /* ---- start-up, inside the stack area ---- */
  .ttext (__code_paras * 16 + __stack_bottom) : AT(HEADER_BYTES + __code_paras * 16 + __stack_bottom)
  {
    KEEP(*(.transient.start))
    *(.transient.*)
    *(.text .text.*)
  }
  .tdata (__stack_bottom + SIZEOF(.ttext)) : AT(HEADER_BYTES + __code_paras * 16 + __stack_bottom + SIZEOF(.ttext))
  {
    *(.rodata .rodata.* .data .data.*)
  }
  /* Start-up's variables: not in the file, cleared by the entry code. */
  .tbss (__stack_bottom + SIZEOF(.ttext) + SIZEOF(.tdata)) (NOLOAD) :
  {
    __tbss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    __tbss_end = .;
  }
  __tbss_bytes = __tbss_end - __tbss_start;
  __transient_end = __tbss_end;

  __resident_bytes = __code_paras * 16 + __stack_bottom;   /* code and variables */

  /* Start-up's copy of the data segment, where the block cannot grow but
     DOS has a block elsewhere (entry.S): the data up to start-up's
     variables, which the entry code clears in the copy, and as much room
     above the stack as would be lent.  What goes back once start-up is
     done: the IdString slot and the resident variables. */
  __copy_words = (__tbss_start + 1) / 2;
  __copy_paras = (__stack_top + 15) / 16 + LENT_PARAS;
  __copy_top = __copy_paras * 16;
  __resident_data_words = __stack_bottom / 2;

  /* The saved vectors as CS sees them: the handlers pass interrupts on
     through these before (or without) loading DS. */
  __cs_OldInt1C = DEFINED(OldInt1C) ? OldInt1C + __code_paras * 16 : 0;
  __cs_OldInt09 = DEFINED(OldInt09) ? OldInt09 + __code_paras * 16 : 0;
  __file_bytes = ((HEADER_BYTES + __code_paras * 16 + __stack_bottom + SIZEOF(.ttext) + SIZEOF(.tdata) + 511) / 512) * 512;
  __block_paras = __code_paras + (__stack_top + 15) / 16;
  __loaded_paras = (__file_bytes - HEADER_BYTES) / 16;
  __extra_paras = __block_paras - __loaded_paras;

  ASSERT(__stack_top <= 0x10000, "data and stack must fit one segment")
  ASSERT(__stack_top + LENT_PARAS * 16 < 0x10000,
         "the room lent above the block must lie inside the data segment too")
  ASSERT(__copy_top < 0x10000, "start-up's copy must fit one segment")
  /* link_dos.sh links once with SIZING defined, to learn the sizes. */
  /* At least one paragraph beyond the file: DOS reads a header that asks
     for no extra memory at all (minimum and maximum 0) as "load high", and
     puts the program at the top of the largest block, which it then keeps
     whole. */
  ASSERT(DEFINED(SIZING) || __file_bytes - HEADER_BYTES < __block_paras * 16,
         "file padding must not reach past the stack, nor to its end")
  ASSERT(DEFINED(SIZING) || __transient_end + MAIN_STACK_BYTES <= __stack_top,
         "start-up part too large: it leaves the foreground too little stack")
  ASSERT(__tick_stack_top - __stack_bottom >= TICK_HEADROOM + 128,
         "the interrupt work's stack leaves too little room below it")

#ifdef TICK_WORK
  ASSERT(TICK_WORK < SIZEOF(.text),
         "the per-tick work must be resident: list its file under RESIDENT in add_dos_program, with the state it uses")
#endif

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) *(.gnu*) *(.rel*) }
}
