; FTEARLY: a resident timer handler that acknowledges the interrupt
; controller before it passes the tick on, as timer-driven programs do.
; From then on another timer interrupt may come in while the rest of the
; chain still runs.
        org     100h
        jmp     install

int08:  push    ax
        mov     al, 20h
        out     20h, al                 ; end of interrupt, now
        pop     ax
        jmp     far [cs:old08]
old08:  dd      0
resident_end:

install:
        mov     ax, 3508h
        int     21h
        mov     [old08], bx
        mov     [old08 + 2], es
        mov     dx, int08
        mov     ax, 2508h
        int     21h
        mov     dx, (resident_end - $$ + 100h + 15) / 16
        mov     ax, 3100h
        int     21h
