; The boot sector of the test floppy: the BIOS loads it to 0000:7C00 and
; runs it; it reads the DOS that follows it on the floppy (dos.asm, taken in
; whole here) to 0060:0000, where DOS has always lain, and jumps there.
; The floppy is no FAT disk: sector 0 this, then the DOS, then the
; directory the host wrote (see dos.asm).
        cpu     386
        org     7C00h

DosSegment      equ     60h
SectorsPerTrack equ     18              ; a 1.44 MB floppy
Heads           equ     2

start:  cli
        xor     ax, ax
        mov     ds, ax
        mov     ss, ax
        mov     sp, 7C00h
        sti
        cld
        mov     [boot_drive], dl
        mov     ax, DosSegment
        mov     es, ax
        xor     bx, bx
        mov     si, 1                   ; the DOS starts at the second sector
        mov     di, DosSectors
.next:  call    read
        jc      fail
        add     bx, 512
        inc     si
        dec     di
        jnz     .next
        mov     dl, [boot_drive]        ; the DOS reads the rest from there
        jmp     DosSegment:0

; Sector SI to ES:BX.  One sector per call, since a read may not cross a
; track; three tries with a reset between them, as floppies need.
read:   pusha
        mov     ax, si
        xor     dx, dx
        mov     cx, SectorsPerTrack
        div     cx                      ; AX: track, DX: sector - 1
        mov     cl, dl
        inc     cl
        mov     dh, al
        and     dh, Heads - 1           ; the head: tracks alternate sides
        shr     ax, 1
        mov     ch, al                  ; the cylinder
        mov     dl, [boot_drive]
        mov     di, 3
.try:   mov     ax, 0201h
        int     13h
        jnc     .done
        xor     ax, ax
        int     13h
        dec     di
        jnz     .try
        popa
        stc
        ret
.done:  popa
        clc
        ret

fail:   mov     si, failed
.say:   lodsb
        out     0E9h, al                ; the host's debug console
        cmp     al, 10
        jne     .say
.halt:  hlt
        jmp     .halt

failed:     db      "bootdos: cannot read the DOS from the floppy", 10
boot_drive: db      0

        times   510 - ($ - $$) db 0
        dw      0AA55h

dos:    incbin  "dos.bin"
        align   512, db 0
DosSectors equ ($ - dos) / 512
; The DOS must end below this sector at 7C00h (a division by zero stops
; the assembly otherwise).
DosFits equ 1 / ((DosSegment * 16 + DosSectors * 512) <= 7C00h)
