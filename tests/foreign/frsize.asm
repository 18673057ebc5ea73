; FRSIZE: a resident program of another maker that changes the size of
; its block once it is resident (programs that drop their set-up part
; later, or take more room for a buffer, do so).
;
;   FRSIZE     goes resident keeping 40h paragraphs: hooks INT 1Ch, its
;              handler chains on through the saved vector (jmp far [cs:x])
;   FRSIZE S   shrinks the resident copy's block to 20h paragraphs
;              (INT 21h 4Ah on it, with the resident copy made the
;              current program for the call, as a resident program does
;              for its own DOS calls: DOSBox gives a resized block to the
;              current program)
;
; Exit codes: 0 done; 1 already resident (FRSIZE) or none resident
; (FRSIZE S); 2 an unknown word; 3 DOS refused.
        cpu     386
        org     100h

start:  jmp     main

old1c   dd      0
tick:   jmp     far [cs:old1c]
marker  db      "FRSIZE resident"
MarkerLength equ $ - marker

main:   mov     si, 81h
.skip:  lodsb
        cmp     al, ' '
        je      .skip
        cmp     al, 0Dh
        je      install
        and     al, 0DFh
        cmp     al, 'S'
        je      shrink
        mov     al, 2
        jmp     quit

; ES = the PSP of the resident copy, or carry when there is none.
find:   mov     ah, 52h
        int     21h
        mov     ax, [es:bx - 2]
.block: mov     es, ax
        mov     dx, [es:1]
        inc     ax
        cmp     dx, ax
        jne     .next
        mov     bx, cs
        cmp     dx, bx                  ; not this copy
        je      .next
        push    es
        mov     es, dx
        mov     si, marker
        mov     di, marker
        mov     cx, MarkerLength
        repe    cmpsb
        pop     es
        jne     .next
        mov     es, dx
        clc
        ret
.next:  mov     ax, es
        cmp     byte [es:0], 'M'
        jne     .none
        add     ax, [es:3]
        inc     ax
        jmp     .block
.none:  stc
        ret

install:
        call    find
        mov     al, 1
        jnc     quit
        push    cs
        pop     es
        mov     ax, 351Ch
        int     21h
        mov     [old1c], bx
        mov     [old1c + 2], es
        mov     dx, tick
        mov     ax, 251Ch
        int     21h
        mov     es, [2Ch]
        mov     ah, 49h
        int     21h
        mov     dx, 40h
        mov     ax, 3100h
        int     21h

shrink: call    find
        mov     al, 1
        jc      quit
        mov     bx, es
        mov     ah, 50h
        int     21h
        mov     bx, 20h
        mov     ah, 4Ah
        int     21h
        setc    dl
        mov     bx, cs
        mov     ah, 50h
        int     21h
        mov     al, 0
        test    dl, dl
        jz      quit
        mov     al, 3
quit:   mov     ah, 4Ch
        int     21h
