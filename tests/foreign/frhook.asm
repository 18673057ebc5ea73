; FRHOOK: a resident program of another maker, as MARK and RELEASE meet
; them.  It keeps one saved vector per interrupt, as most resident
; programs do, so hooking a vector again overwrites what it chains to.
;
;   FRHOOK     goes resident: hooks INT 1Ch, 09h and 21h
;   FRHOOK H   asks the resident copy (through INT 21h) to hook INT 1Ch
;              again: it points INT 1Ch at a second handler, which chains
;              to the vector as it was then
;   FRHOOK D   allocates one paragraph and gives it to DOS (owner 0008h)
;   FRHOOK K   allocates one paragraph and gives it to the resident copy
;
; Exit codes: 0 done; 1 already resident (FRHOOK) or none resident
; (FRHOOK H, FRHOOK K); 2 an unknown word; 3 DOS refused the allocation.
        cpu     386
        org     100h

Probe   equ     0FE00h          ; INT 21h: AX = 4652h and ES = PSP when resident
HookAgain equ   0FE01h          ; INT 21h: hook INT 1Ch again
Answer  equ     4652h           ; "FR"

start:  jmp     main

old1c   dd      0
old09   dd      0
old21   dd      0
again1c dd      0               ; what the second INT 1Ch handler chains to
ticks   dw      0               ; ticks seen, by either handler

tick1:  inc     word [cs:ticks]
        jmp     far [cs:old1c]

tick2:  inc     word [cs:ticks]
        jmp     far [cs:again1c]

key:    jmp     far [cs:old09]

dos:    cmp     ax, Probe
        je      .probe
        cmp     ax, HookAgain
        je      .again
        jmp     far [cs:old21]
.probe: mov     ax, Answer
        push    cs
        pop     es
        iret
.again: push    ds
        push    es
        push    bx
        push    dx
        push    cs
        pop     ds
        mov     ax, 351Ch
        pushf
        call    far [old21]
        mov     [again1c], bx
        mov     [again1c + 2], es
        mov     dx, tick2
        mov     ax, 251Ch
        pushf
        call    far [old21]
        pop     dx
        pop     bx
        pop     es
        pop     ds
        xor     ax, ax
        iret

resident_end:

; ---- start-up
main:   mov     si, 81h
.skip:  lodsb
        cmp     al, ' '
        je      .skip
        cmp     al, 9
        je      .skip
        cmp     al, 0Dh
        je      install
        and     al, 0DFh
        cmp     al, 'H'
        je      again
        cmp     al, 'D'
        je      give_dos
        cmp     al, 'K'
        je      give_kept
        mov     al, 2
        jmp     quit

install:
        mov     ax, Probe
        int     21h
        cmp     ax, Answer
        mov     al, 1
        je      quit
        mov     ax, 351Ch
        int     21h
        mov     [old1c], bx
        mov     [old1c + 2], es
        mov     dx, tick1
        mov     ax, 251Ch
        int     21h
        mov     ax, 3509h
        int     21h
        mov     [old09], bx
        mov     [old09 + 2], es
        mov     dx, key
        mov     ax, 2509h
        int     21h
        mov     ax, 3521h
        int     21h
        mov     [old21], bx
        mov     [old21 + 2], es
        mov     dx, dos
        mov     ax, 2521h
        int     21h
        mov     es, [2Ch]       ; the environment is not needed resident
        mov     ah, 49h
        int     21h
        mov     dx, resident_msg
        mov     ah, 9
        int     21h
        mov     dx, (resident_end - $$ + 100h + 15) / 16
        mov     ax, 3100h
        int     21h

again:  mov     ax, Probe
        int     21h
        cmp     ax, Answer
        mov     al, 1
        jne     quit
        mov     ax, HookAgain
        int     21h
        mov     al, 0
        jmp     quit

give_dos:
        mov     dx, 8
        jmp     give
give_kept:
        mov     ax, Probe
        int     21h
        cmp     ax, Answer
        mov     al, 1
        jne     quit
        mov     dx, es
give:   mov     sp, give_stack      ; a COM file holds all memory: keep only
        push    dx                  ; this file and a small stack, so that
        push    cs                  ; 48h has memory to hand out
        pop     es
        mov     bx, (give_stack - $$ + 100h + 15) / 16
        mov     ah, 4Ah
        int     21h
        pop     dx
        jc      .fail
        mov     ah, 48h
        mov     bx, 1
        int     21h
        jc      .fail
        dec     ax
        mov     es, ax
        mov     [es:1], dx
        mov     al, 0
        jmp     quit
.fail:  mov     al, 3
quit:   mov     ah, 4Ch
        int     21h

resident_msg db "FRHOOK resident", 13, 10, "$"
        align   2
        times   128 db 0
give_stack:
