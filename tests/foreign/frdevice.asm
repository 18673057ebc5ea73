; FRDEVICE: a resident program that joins the device driver chain, as a
; driver loaded from the command line does: its device header, a
; character device named FRDEV$ whose routines do nothing, goes in right
; after NUL (the header at 22h in DOS's list of lists).
;
; Exit code: 0, resident.
        cpu     386
        org     100h

start:  jmp     main

        align   2
header  dd      0FFFFFFFFh              ; the next device, filled in below
        dw      8000h                   ; a character device
        dw      strategy
        dw      interrupt
        db      "FRDEV$  "
strategy:
        retf
interrupt:
        retf

main:   mov     ah, 52h
        int     21h
        mov     ax, [es:bx + 22h]
        mov     [header], ax
        mov     ax, [es:bx + 24h]
        mov     [header + 2], ax
        mov     word [es:bx + 22h], header
        mov     [es:bx + 24h], cs
        mov     es, [2Ch]
        mov     ah, 49h
        int     21h
        mov     dx, ((main - $$) + 100h + 15) >> 4
        mov     ax, 3100h
        int     21h
