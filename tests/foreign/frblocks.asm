; FRBLOCKS: memory blocks as other programs leave them.
;
;   FRBLOCKS P   allocates one paragraph and gives it to its parent (the
;                command interpreter that started it), then ends
;   FRBLOCKS M   allocates 500 blocks of one paragraph and stays resident
;   FRBLOCKS O   damages the header of the first resident mark's block,
;                as a stray write would: its owner field (XOR 8000h).  The
;                mark is the first block in the memory chain that holds its
;                owner's PSP with "RESUMARK" at PSP:5Ch.
;
; Exit codes: 0 done; 1 no mark found; 2 an unknown word; 3 DOS refused an
; allocation.
        cpu     386
        org     100h

Blocks  equ     500

        mov     sp, stack_top
        mov     bx, ((stack_top - $$) + 100h + 15) >> 4
        mov     ah, 4Ah
        int     21h
        mov     si, 81h
.skip:  lodsb
        cmp     al, ' '
        je      .skip
        and     al, 0DFh
        cmp     al, 'P'
        je      parent
        cmp     al, 'M'
        je      many
        cmp     al, 'O'
        je      owner
        mov     al, 2
        jmp     quit

parent: mov     ah, 48h
        mov     bx, 1
        int     21h
        jc      refused
        dec     ax
        mov     es, ax
        mov     ax, [16h]
        mov     [es:1], ax
        mov     al, 0
        jmp     quit

many:   mov     cx, Blocks
.one:   push    cx
        mov     ah, 48h
        mov     bx, 1
        int     21h
        pop     cx
        jc      refused
        loop    .one
        mov     es, [2Ch]
        mov     ah, 49h
        int     21h
        mov     dx, ((stack_top - $$) + 100h + 15) >> 4
        mov     ax, 3100h
        int     21h

owner:  mov     ah, 52h
        int     21h
        mov     ax, [es:bx - 2]
.block: mov     es, ax
        mov     dx, [es:1]
        inc     ax
        cmp     dx, ax
        jne     .next
        push    ds
        mov     ds, dx
        mov     si, 5Ch
        mov     di, signature
        push    es
        push    cs
        pop     es
        mov     cx, 8
        repe    cmpsb
        pop     es
        pop     ds
        je      .found
.next:  mov     ax, es
        cmp     byte [es:0], 'M'
        jne     .none
        add     ax, [es:3]
        inc     ax
        jmp     .block
.none:  mov     al, 1
        jmp     quit
.found: xor     word [es:1], 8000h
        mov     al, 0
        jmp     quit

refused:
        mov     al, 3
quit:   mov     ah, 4Ch
        int     21h

signature db    "RESUMARK"
        times 256 db 0
stack_top:
