; FRDAMAGE: damages one byte of the first resident mark it finds, as a
; stray write of another program would.  The mark is the first block in
; the memory chain that holds its owner's PSP with "RESUMARK" at PSP:5Ch;
; the byte is turned over (XOR FFh).
;
;   FRDAMAGE S   the first byte of the signature
;   FRDAMAGE T   the segment of INT 21h in the mark's copy of the table
;                (the record's data segment at 5Ch+12, table offset at 5Ch+14)
;
; Exit codes: 0 done, 1 no mark found, 2 an unknown word.
        cpu     386
        org     100h

        mov     si, 81h
.skip:  lodsb
        cmp     al, ' '
        je      .skip
        and     al, 0DFh
        mov     [which], al
        cmp     al, 'S'
        je      find
        cmp     al, 'T'
        je      find
        mov     al, 2
        jmp     quit

find:   mov     ah, 52h
        int     21h
        mov     ax, [es:bx - 2]         ; the first header
.block: mov     es, ax
        mov     dx, [es:1]              ; owner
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
        je      found
.next:  mov     ax, es
        cmp     byte [es:0], 'M'
        jne     none
        add     ax, [es:3]
        inc     ax
        jmp     .block
none:   mov     al, 1
        jmp     quit

found:  mov     es, dx                  ; the mark's PSP
        mov     di, 5Ch
        cmp     byte [which], 'S'
        je      .flip
        mov     di, [es:5Ch + 14]       ; table offset
        mov     ax, [es:5Ch + 12]       ; data segment
        mov     es, ax
        add     di, 21h * 4 + 2
.flip:  xor     byte [es:di], 0FFh
        mov     al, 0
quit:   mov     ah, 4Ch
        int     21h

signature db    "RESUMARK"
which   db      0
