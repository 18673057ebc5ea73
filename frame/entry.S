/* Program entry, the interrupt frames and the last step of going resident.
 * Everything else is C++.
 *
 * The compiled code expects DS = ES = SS = the data segment, the high
 * halves of ESP and EBP zero and the direction flag clear.
 */
        .code16

/* ---- start-up ------------------------------------------------------- */
        .section .transient.start, "ax"
        .globl  _start
_start:
        /* DOS enters with DS = ES = PSP and SS:SP from the header: the top
           of the program's own stack, above which only the start-up part
           lies, so interrupts may use it from the first instruction on. */
        sti
        cld
        mov     %ds, %dx
        mov     %cs, %ax
        add     $__code_paras, %ax
        mov     %ax, %ds
        mov     %ax, %es
        /* The variables beyond the file (dos.ld.S): DOS hands that memory
           over as it finds it. */
        mov     $__zero_start, %di
        mov     $__zero_bytes, %cx
        xor     %al, %al
        rep stosb
        mov     %dx, PspSegment
        movzwl  %sp, %esp
        xor     %ebp, %ebp
        calll   main                    /* it ends the program or goes resident */

/* ---- the last step ---------------------------------------------------- */
        .section .text.stayresident, "ax"
        .globl  SetVectorAndStayResident
/* EAX: AX for function 25h (vector) in the low half, AX for function 31h
   (exit code) in the high half; DX: the handler's offset in CS; CX: the
   paragraphs to keep.  Resident, and on a stack that no tick can reach:
   once the vector points at us a tick may come, and the tick's work
   overwrites the stack below the top FINAL_STACK_BYTES, where start-up's
   frames lie.  So it takes the top of the stack, above the interrupt
   work's stack, and never returns. */
SetVectorAndStayResident:
        mov     $__stack_top, %esp
        mov     %cx, %bx
        push    %ds
        push    %cs
        pop     %ds
        int     $0x21                   /* 25h: set the vector */
        pop     %ds
        shr     $16, %eax
        mov     %bx, %dx
        int     $0x21                   /* 31h: keep resident, no return */
        hlt

/* ---- INT 1Ch ---------------------------------------------------------- */
/* Every register of the interrupted program is saved on its stack and
   given back: the previous handler, foreign code, may change any of them
   but SS and SP.  On the interrupted stack: the interrupt frame, 36 bytes
   of registers (PUSHAD's slot for ESP holds FS and GS, which POPAD skips)
   and the chained call's frame, 48 bytes.  The previous handler is called
   as if by INT, with interrupts enabled, through its address as CS sees
   it (__cs_OldInt1C, dos.ld.S). */
        .macro  SAVE_ALL
        pushal
        push    %ds
        push    %es
        mov     %sp, %bp
        mov     %fs, 16(%bp)            /* over the saved ESP */
        mov     %gs, 18(%bp)
        .endm

        .macro  CHAIN_AND_RETURN
        sti
        pushfw
        lcallw  *%cs:__cs_OldInt1C
        mov     %sp, %bp
        mov     16(%bp), %fs
        mov     18(%bp), %gs
        pop     %es
        pop     %ds
        popal
        iretw
        .endm

#if defined(TICK_SPEAKER_OFF)
        .section .text.tick, "ax"
        .globl  TickHandler, SpeakerOff
/* HUSHBOX: the whole work is one read, change and write of port 61h, with
   interrupts disabled, and needs neither the data segment nor a stack. */
TickHandler:
        SAVE_ALL
        cli
SpeakerOff:
        inb     $0x61, %al
        and     $0xfc, %al              /* timer gate and speaker data off */
        outb    %al, $0x61
        CHAIN_AND_RETURN

#elif defined(TICK_WORK)
        .section .text.tick, "ax"
        .globl  TickHandler
/* Runs the per-tick work with interrupts disabled on a stack of our own.
   A work that calls the BIOS (TICK_WORK_CALLS_BIOS) may be interrupted
   anyway, when the BIOS enables interrupts.  A tick that comes in then
   finds TickBusy set, skips the work and only chains, on whatever stack
   it came in on: the BIOS, or DOS's stacks for hardware interrupts, may
   run INT 1Ch on a stack of their own, so the stack tells nothing.  The
   flag is set and cleared with interrupts disabled.  Any other work runs
   to its end with interrupts disabled, so no entry can find its stack in
   use, and needs no flag. */
TickHandler:
        SAVE_ALL
        mov     %cs, %ax
        add     $__code_paras, %ax
        mov     %ax, %ds
        cli
#ifdef TICK_WORK_CALLS_BIOS
        btsw    $0, TickBusy
        jc      1f
#endif
        mov     %esp, InterruptedStack
        mov     %ss, InterruptedStack+4
        mov     %ax, %ss
        mov     $__tick_stack_top, %esp
        /* ES and the direction flag are left as found: the work uses no
           string instructions (a build test checks). */
        calll   TICK_WORK
#ifdef TICK_WORK_CALLS_BIOS
        cli                             /* the BIOS may have enabled them */
#endif
        lss     InterruptedStack, %esp
#ifdef TICK_WORK_CALLS_BIOS
        movb    $0, TickBusy            /* DS: the work hands it back as it found it */
#endif
1:      CHAIN_AND_RETURN

        .section .bss.tick, "aw", @nobits
InterruptedStack:
        .long   0                       /* ESP, then SS, as LSS reads them */
        .word   0
#ifdef TICK_WORK_CALLS_BIOS
TickBusy:
        .word   0                       /* bit 0: the work is running */
#endif
#endif

/* ---- INT 1Bh ---------------------------------------------------------- */
        .section .text.breakstub, "ax"
        .globl  BreakStub
/* Ctrl-Break does nothing while the program is resident. */
BreakStub:
        iretw

        .section .text.consolebreak, "ax"
        .globl  ConsoleBreak
/* The screen console's Ctrl-Break handler: a break during start-up is
   ignored, since start-up is short and leaves nothing half done. */
ConsoleBreak:
        iretw

        .section .note.GNU-stack, "", @progbits
