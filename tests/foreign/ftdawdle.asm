; FTDAWDLE: a resident keyboard-service hook that, on every other call,
; enables interrupts and waits for the next timer tick (up to about 56 ms)
; before it passes the call on, as some BIOSes and keyboard tools do.
        org     100h
        jmp     install

int16:  not     byte [cs:turn]
        jz      .on
        push    ax
        push    ds
        mov     ax, 40h
        mov     ds, ax
        sti
        mov     ax, [6Ch]               ; the BIOS tick count
.wait:  cmp     ax, [6Ch]
        je      .wait
        pop     ds
        pop     ax
.on:    jmp     far [cs:old16]
old16:  dd      0
turn:   db      0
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
