; FRRUN: a program that opens a DOS shell, as an editor's or a menu's
; "DOS shell" does: it runs the command interpreter named by COMSPEC with
; /C and the rest of its own command line, and waits for it to end.
;
;   FRRUN N command   runs COMSPEC /C command
;   FRRUN H command   hooks INT 1Ch first (its handler chains on through
;                     the saved vector, jmp far [cs:x]) and, once the
;                     shell has ended, puts the saved vector back, as such
;                     programs do
;
; Exit codes: 0 done; 2 an unknown word; 3 no COMSPEC, or DOS refused to
; run it.
        cpu     386
        org     100h

start:  jmp     main

old1c   dd      0
tick:   jmp     far [cs:old1c]

main:   mov     sp, stack_top
        mov     bx, ((stack_top - $$) + 100h + 15) >> 4
        mov     ah, 4Ah                 ; give back the memory above the stack
        int     21h
        mov     si, 81h
.skip:  lodsb
        cmp     al, ' '
        je      .skip
        and     al, 0DFh
        mov     [mode], al
        cmp     al, 'N'
        je      .tail
        cmp     al, 'H'
        je      .tail
        mov     al, 2
        jmp     quit

.tail:  mov     di, tail + 1            ; " /C" and the rest of the line
        mov     byte [di], ' '
        mov     byte [di + 1], '/'
        mov     byte [di + 2], 'C'
        add     di, 3
.copy:  lodsb
        cmp     al, 0Dh
        je      .ended
        mov     [di], al
        inc     di
        jmp     .copy
.ended: mov     byte [di], 0Dh
        mov     ax, di
        sub     ax, tail + 1
        mov     [tail], al

        mov     es, [2Ch]               ; COMSPEC= in the environment
        xor     di, di
.var:   cmp     byte [es:di], 0
        je      .none
        mov     bx, di
        mov     si, comspec
        mov     cx, 8
        repe    cmpsb
        je      .found
        mov     di, bx
.rest:  cmp     byte [es:di], 0
        je      .next
        inc     di
        jmp     .rest
.next:  inc     di
        jmp     .var
.none:  mov     al, 3
        jmp     quit
.found: mov     si, program
.name:  mov     al, [es:di]
        mov     [si], al
        inc     di
        inc     si
        test    al, al
        jnz     .name

        push    cs
        pop     es
        cmp     byte [mode], 'H'
        jne     .run
        mov     ax, 351Ch
        int     21h
        mov     [old1c], bx
        mov     [old1c + 2], es
        mov     dx, tick
        mov     ax, 251Ch
        int     21h
.run:   mov     ax, cs
        mov     [block + 4], ax
        mov     [block + 8], ax
        mov     [block + 12], ax
        push    cs
        pop     es
        mov     bx, block
        mov     dx, program
        mov     ax, 4B00h
        int     21h
        jnc     .back
        mov     byte [cs:failed], 1
.back:  cli
        mov     ax, cs
        mov     ss, ax
        mov     sp, stack_top
        sti
        mov     ds, ax
        mov     es, ax
        cmp     byte [mode], 'H'
        jne     .done
        push    ds
        lds     dx, [old1c]
        mov     ax, 251Ch
        int     21h
        pop     ds
.done:  mov     al, 0
        cmp     byte [failed], 0
        je      quit
        mov     al, 3
quit:   mov     ah, 4Ch
        int     21h

comspec db      "COMSPEC="
mode    db      0
failed  db      0
block   dw      0                       ; the environment: a copy of ours
        dw      tail, 0
        dw      5Ch, 0
        dw      6Ch, 0
tail    times 130 db 0
program times 128 db 0
        times 512 db 0
stack_top:
