/* The doorway to DOS and the BIOS: load the registers from a block, call
 * the service, store what it returns back into the block.  C calls it with
 * the block's address in AX (regparm; the block lies in DS, whose offsets
 * are 16 bits).  Layout: frame/pc.h, Registers: that of POPA and PUSHA,
 * with the flags in SP's slot (POPA skips it), then DS and ES.  So the
 * block is copied onto the stack and popped, and pushed and copied back.
 * Every field is a 16-bit register: the services read no more, and the
 * 32-bit registers that the compiled code keeps come back whole (PUSHAD,
 * POPAD).
 *
 * The service is reached as INT would reach it, through the vector table:
 * flags pushed, interrupts off, far call.  One body serves every vector.
 *
 * Start-up's calls go through one static block, Regs (dos.cpp), preset
 * here: the values given, SI, DI, BP and the flags zero, DS and ES ours.
 */
        .code16
        .section .text.DosCall, "ax"
/* PresetRegs(ax, bx, cx, dx): AX, DX, CX, then the fourth on the stack;
   PresetAx(ax): BX, CX and DX zero. */
        .globl  PresetRegs, PresetAx, DosAx, DosAxBx, DosRegs
PresetAx:
        xor     %dx, %dx
        push    %bx
        xor     %cx, %cx
        xor     %bx, %bx
        jmp     1f
PresetRegs:
        push    %bx
        mov     6(%esp), %bx            /* bx 2, the return address 4 */
1:      call    preset
        pop     %bx
        retl

/* Regs from AX, DX (for BX), CX and BX (for DX).  ES is DS here. */
preset:
        push    %di
        push    %ax
        mov     $Regs, %di
        xor     %ax, %ax
        stosw                           /* di */
        stosw                           /* si */
        stosw                           /* bp */
        stosw                           /* flags */
        xchg    %dx, %ax
        stosw                           /* bx */
        xchg    %bx, %ax
        stosw                           /* dx */
        xchg    %cx, %ax
        stosw                           /* cx */
        pop     %ax
        stosw                           /* ax */
        mov     %ds, %ax
        stosw                           /* ds */
        stosw                           /* es */
        pop     %di
        ret

/* DosAx(ax), DosAxBx(ax, bx): INT 21h through Regs, CX and DX zero.
   DosRegs(): INT 21h through Regs as they are. */
DosAx:
        xor     %dx, %dx
DosAxBx:
        push    %bx
        xor     %cx, %cx
        xor     %bx, %bx
        call    preset
        pop     %bx
DosRegs:
        mov     $Regs, %ax              /* on into DosCall */

/* DosCall(block), VideoCall(block): INT 21h, INT 10h. */
        .globl  DosCall, VideoCall
DosCall:
        pushal
        mov     $0x21 * 4, %bx
        jmp     doorway
VideoCall:
        pushal
        mov     $0x10 * 4, %bx
doorway:
        push    %ax                     /* the block */
        xor     %cx, %cx
        mov     %cx, %fs
        pushl   %fs:(%bx)               /* the handler, as a far pointer */
        xchg    %ax, %si
        sub     $20, %sp
        mov     %sp, %di
        mov     $10, %cl
        rep movsw                       /* the block onto the stack (ES is SS) */
        popaw                           /* all but DS and ES; the flags' slot skipped */
        pop     %ds
        pop     %es
        pushfw
        cli
        lcallw  *2(%esp)
        push    %es
        push    %ds
        pushaw
        mov     %sp, %bp
        pushfw
        popw    6(%bp)                  /* the flags over the copy of SP */
        push    %ss                     /* our DS and ES are always SS */
        pop     %ds
        push    %ss
        pop     %es
        cld
        mov     %bp, %si
        mov     24(%bp), %di            /* 20 bytes of registers, the handler 4, then the block */
        mov     $10, %cx
        rep movsw
        add     $26, %sp                /* the registers, the handler and the block */
        popal
        retl

        .section .note.GNU-stack, "", @progbits
