/* The doorway to DOS and the BIOS: load the registers from a block, call
 * the service, store what it returns back into the block.  C calls it with
 * the block's address in AX (regparm; the block lies in DS, whose offsets
 * are 16 bits).  Layout: frame/pc.h, Registers.  Every field is a 16-bit
 * register: the services read no more, and the 32-bit registers that the
 * compiled code keeps come back whole (PUSHAD, POPAD).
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
        mov     $Regs, %di
        stosw                           /* ax */
        xchg    %dx, %ax
        stosw                           /* bx */
        xchg    %cx, %ax
        stosw                           /* cx */
        xchg    %bx, %ax
        stosw                           /* dx */
        xor     %ax, %ax
        stosw                           /* si */
        stosw                           /* di */
        stosw                           /* bp */
        stosw                           /* flags */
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
        push    %ds
        push    %es
        push    %ax                     /* the block */
        xor     %cx, %cx
        mov     %cx, %fs
        pushl   %fs:(%bx)               /* the handler, as a far pointer */
        xchg    %ax, %si
        mov     18(%si), %es
        mov     0(%si), %ax
        mov     2(%si), %bx
        mov     4(%si), %cx
        mov     6(%si), %dx
        mov     10(%si), %di
        mov     12(%si), %bp
        pushw   16(%si)
        mov     8(%si), %si
        pop     %ds
        pushfw
        cli
        lcallw  *2(%esp)
        pushfw
        push    %ds
        push    %si
        push    %ss                     /* our DS is always SS */
        pop     %ds
        mov     10(%esp), %si           /* si 2, ds 2, flags 2, handler 4, then the block */
        mov     %ax, 0(%si)
        mov     %bx, 2(%si)
        mov     %cx, 4(%si)
        mov     %dx, 6(%si)
        mov     %di, 10(%si)
        mov     %bp, 12(%si)
        mov     %es, 18(%si)
        popw    8(%si)
        popw    16(%si)
        popw    14(%si)
        add     $6, %sp                 /* the handler and the block */
        pop     %es
        pop     %ds
        popal
        cld
        retl

        .section .note.GNU-stack, "", @progbits
