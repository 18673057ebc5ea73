/* The vector table copied out and written back in one piece each.  C calls
 * with the arguments in EAX and EDX (regparm) and expects EBX, ESI, EDI,
 * EBP, DS and ES back, and the direction flag clear. */
        .code16

        .section .text.SaveVectorTable, "ax"
        .globl  SaveVectorTable
SaveVectorTable:                        /* EAX: the table, in our DS */
        push    %esi
        push    %edi
        push    %ds
        mov     %ax, %di                /* ES is our DS already */
        xor     %si, %si
        mov     %si, %ds
        mov     $256, %cx
        pushfw
        cli
        rep movsl
        popfw
        pop     %ds
        pop     %edi
        pop     %esi
        retl

        .section .text.RestoreVectorTable, "ax"
        .globl  RestoreVectorTable
RestoreVectorTable:                     /* EAX: segment, EDX: offset */
        push    %esi
        push    %edi
        push    %ds
        push    %es
        mov     %ax, %ds
        mov     %dx, %si
        xor     %di, %di
        mov     %di, %es
        mov     $0x22, %cx              /* 00h to 21h */
        pushfw
        cli
        rep movsl
        add     $12, %si                /* 22h to 24h stay as they are */
        add     $12, %di
        mov     $256 - 0x25, %cx        /* 25h to FFh */
        rep movsl
        popfw
        pop     %es
        pop     %ds
        pop     %edi
        pop     %esi
        retl

        .section .note.GNU-stack, "", @progbits
