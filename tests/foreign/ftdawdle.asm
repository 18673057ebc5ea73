; FTDAWDLE: a resident keyboard-service hook that, on every other call
; made with interrupts disabled (as from another program's interrupt
; handler), enables interrupts and waits for the next timer tick (up to
; about 56 ms) before it passes the call on, as some BIOSes and keyboard
; tools do.  Each wait ends with a line "FTDAWDLE" on QEMU's debug
; console (port E9h).
        org     100h
        jmp     install

int16:  push    bp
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
report: db      "FTDAWDLE", 10
resident_end:

install:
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
