; FTDEEP: a resident timer handler that runs the timer at about 1 kHz and
; uses 400 bytes of whatever stack it interrupts on every interrupt (it
; fills them, so that anything it reaches shows).  Every 55th interrupt
; goes on to the handler found before, so the BIOS clock keeps its pace;
; the others it ends itself.
        org     100h
        jmp     install

int08:  push    ax
        push    cx
        push    di
        push    es
        mov     ax, ss
        mov     es, ax
        sub     sp, 400
        mov     di, sp
        mov     cx, 200
        mov     ax, 0F4F4h
        cld
        rep stosw
        add     sp, 400
        pop     es
        pop     di
        pop     cx
        dec     byte [cs:count]
        jz      .bios
        mov     al, 20h
        out     20h, al
        pop     ax
        iret
.bios:  mov     byte [cs:count], 55
        pop     ax
        jmp     far [cs:old08]
old08:  dd      0
count:  db      55
resident_end:

install:
        mov     ax, 3508h
        int     21h
        mov     [old08], bx
        mov     [old08 + 2], es
        mov     dx, int08
        cli
        mov     ax, 2508h
        int     21h
        mov     al, 36h                 ; channel 0, mode 3, both bytes
        out     43h, al
        mov     al, 0A9h                ; 1193: about 1 kHz
        out     40h, al
        mov     al, 04h
        out     40h, al
        sti
        mov     dx, (resident_end - $$ + 100h + 15) / 16
        mov     ax, 3100h
        int     21h
