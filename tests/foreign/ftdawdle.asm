; FTDAWDLE: a resident keyboard-service hook that, on every other call
; made with interrupts disabled (as from another program's interrupt
; handler), enables interrupts and waits for the next timer tick (up to
; about 56 ms) before it passes the call on, as some BIOSes and keyboard
; tools do.  Each wait ends with a line "FTDAWDLE" on QEMU's debug
; console (port E9h), and counts in the resident copy.  "FTDAWDLE ?"
; installs nothing and prints that count ("FTDAWDLE waited n"), for hosts
; without such a console.
        org     100h
        jmp     install

int16:  cmp     ax, QUERY
        jne     .call
        mov     ax, [cs:waits]
        mov     bx, ANSWER
        iret
.call:  push    bp
        mov     bp, sp
        test    byte [bp + 7], 2        ; the caller's IF, in the frame's flags
        pop     bp
        jnz     .on
        xor     byte [cs:turn], 1       ; every other such call
        jz      .on
        push    ax
        push    ds
        mov     ax, 40h
        mov     ds, ax
        sti
        mov     ax, [6Ch]               ; the BIOS tick count
.wait:  cmp     ax, [6Ch]
        je      .wait
        inc     word [cs:waits]
        push    si                      ; tells the host on QEMU's debug console
        mov     si, report
.say:   mov     al, [cs:si]
        out     0E9h, al
        inc     si
        cmp     al, 10
        jne     .say
        pop     si
        pop     ds
        pop     ax
.on:    jmp     far [cs:old16]
old16:  dd      0
turn:   db      0
waits:  dw      0
report: db      "FTDAWDLE", 10
resident_end:

QUERY   equ     0FDA0h                  ; no BIOS keyboard function
ANSWER  equ     'DW'

install:
        mov     si, 81h                 ; "?" in the tail: ask, install nothing
.skip:  lodsb
        cmp     al, ' '
        je      .skip
        cmp     al, '?'
        je      query
        mov     ax, 3516h
        int     21h
        mov     [old16], bx
        mov     [old16 + 2], es
        mov     dx, int16
        mov     ax, 2516h
        int     21h
        mov     dx, (resident_end - $$ + 100h + 15) / 16
        mov     ax, 3100h
        int     21h

query:  xor     bx, bx
        mov     ax, QUERY
        int     16h
        cmp     bx, ANSWER
        jne     .none
        push    ax
        mov     dx, waited
        mov     ah, 09h
        int     21h
        pop     ax
        mov     di, digits_end          ; the count in decimal, from the right
        mov     cx, 10
.digit: xor     dx, dx
        div     cx
        add     dl, '0'
        dec     di
        mov     [di], dl
        test    ax, ax
        jnz     .digit
        mov     dx, di
        jmp     .say
.none:  mov     dx, absent
.say:   mov     ah, 09h
        int     21h
        mov     ax, 4C00h
        int     21h
waited: db      "FTDAWDLE waited $"
absent: db      "FTDAWDLE is not resident", 13, 10, "$"
digits: times 5 db 0
digits_end:
        db      13, 10, "$"
