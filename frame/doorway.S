/* The doorway to DOS and the BIOS: load the registers from a block, call
 * the service, store what it returns back into the block.  C calls it with
 * the block's address in EAX (regparm).  Layout: frame/pc.h, Registers.
 */
        .code16

.macro  DOORWAY name, vector, section
        .section \section, "ax"
        .globl  \name
\name:
        pushal
        push    %ds
        push    %es
        push    %eax                    /* the block */
        mov     %eax, %esi
        movw    30(%esi), %es
        movl    0(%esi), %eax
        movl    4(%esi), %ebx
        movl    8(%esi), %ecx
        movl    12(%esi), %edx
        movl    20(%esi), %edi
        movl    24(%esi), %ebp
        pushw   28(%esi)
        movl    16(%esi), %esi
        pop     %ds
        int     $\vector
        pushfw
        push    %ds
        push    %esi
        push    %ss                     /* our DS is always SS */
        pop     %ds
        movl    8(%esp), %esi           /* esi(4) ds(2) flags(2), then the block */
        movl    %eax, 0(%esi)
        movl    %ebx, 4(%esi)
        movl    %ecx, 8(%esi)
        movl    %edx, 12(%esi)
        movl    %edi, 20(%esi)
        movl    %ebp, 24(%esi)
        movw    %es, 30(%esi)
        popl    16(%esi)
        popw    28(%esi)
        popw    32(%esi)
        add     $4, %sp
        pop     %es
        pop     %ds
        popal
        cld
        retl
.endm

        DOORWAY DosCall, 0x21, .text.DosCall
        /* Only the start-up console uses the video BIOS. */
        DOORWAY VideoCall, 0x10, .transient.VideoCall

        .section .note.GNU-stack, "", @progbits
