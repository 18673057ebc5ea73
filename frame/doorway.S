/* The doorway to DOS and the BIOS: load the registers from a block, call
 * the service, store what it returns back into the block.  C calls it with
 * the block's address in EAX (regparm).  Layout: frame/pc.h, Registers.
 *
 * The service is reached as INT would reach it, through the vector table:
 * flags pushed, interrupts off, far call.  One body serves every vector.
 */
        .code16
        .section .text.DosCall, "ax"
        .globl  DosCall, VideoCall
DosCall:
        pushw   $0x21 * 4
        jmp     doorway
VideoCall:
        pushw   $0x10 * 4
doorway:
        pushal
        push    %ds
        push    %es
        push    %eax                    /* the block */
        movzwl  40(%esp), %ebx          /* block 4, es ds 4, pushal 32: the vector */
        xor     %cx, %cx
        mov     %cx, %fs
        pushl   %fs:(%ebx)              /* the handler, as a far pointer */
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
        pushfw
        cli
        lcallw  *2(%esp)
        pushfw
        push    %ds
        push    %esi
        push    %ss                     /* our DS is always SS */
        pop     %ds
        movl    12(%esp), %esi          /* esi 4, ds 2, flags 2, handler 4, then the block */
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
        add     $8, %sp                 /* the handler and the block */
        pop     %es
        pop     %ds
        popal
        add     $2, %sp                 /* the vector */
        cld
        retl

        .section .note.GNU-stack, "", @progbits
