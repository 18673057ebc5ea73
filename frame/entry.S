/* Program entry and the interrupt frames.  Everything else is C++.
 *
 * The compiled code expects DS = ES = SS = the data segment, the high
 * halves of ESP and EBP zero and the direction flag clear.  It keeps EBX,
 * ESI, EDI and EBP (the i386 calling convention) and may change EAX, ECX,
 * EDX, ES and FS (far access), so those are what a frame must hand back.
 */
        .code16

/* ---- start-up ------------------------------------------------------- */
        .section .transient.start, "ax"
        .globl  _start
_start:
        /* DOS enters with DS = ES = PSP and SS:SP from the header, which
           already points into our data segment. */
        mov     %ds, %dx
        mov     %cs, %ax
        add     $__code_paras, %ax
        mov     %ax, %ds
        mov     %ax, %es
        cld
        mov     $__tbss_start, %di      /* the resident part's are zeros in the file */
        mov     $__tbss_end, %cx
        sub     %di, %cx
        xor     %al, %al
        rep stosb
        /* Only now: the clear above would wipe an earlier store. */
        mov     %dx, PspSegment
        movzwl  %sp, %esp
        xor     %ebp, %ebp
        calll   main
        mov     $0x4c00, %ax            /* main does not return; if it did */
        int     $0x21

/* ---- INT 1Ch ---------------------------------------------------------- */
#ifdef TICK_WORK
        .section .text.tick, "ax"
        .globl  TickHandler
/* Runs the per-tick work with interrupts disabled on a stack of our own,
   then calls the previous handler as if by INT with interrupts enabled.
   The interrupted stack holds only the saved registers.  If the work is
   interrupted anyway (a BIOS service that enables interrupts) and a tick
   comes in, the nested entry skips the work and only chains. */
TickHandler:
        push    %eax
        push    %ecx
        push    %edx
        push    %ds
        push    %es
        push    %fs
        mov     %cs, %ax
        add     $__code_paras, %ax
        mov     %ax, %ds
        cli
        cmpb    $0, TickBusy
        jne     1f
        movb    $1, TickBusy
        mov     %esp, InterruptedStack
        mov     %ss, InterruptedStack+4
        mov     %ax, %ss
        mov     $__tick_stack_top, %esp
        mov     %ax, %es
        cld
        calll   TICK_WORK
        cli                             /* the work may have enabled them */
        lss     InterruptedStack, %esp
        movb    $0, TickBusy
1:      sti
        pushfw
        lcallw  *OldInt1C
        pop     %fs
        pop     %es
        pop     %ds
        pop     %edx
        pop     %ecx
        pop     %eax
        iretw

        .section .bss.tick, "aw", @nobits
InterruptedStack:
        .long   0                       /* ESP, then SS, as LSS reads them */
        .word   0
TickBusy:
        .byte   0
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
