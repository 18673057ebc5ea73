; FTSTACKS: a resident timer handler that runs the rest of the chain on a
; stack of its own, as DOS's STACKS= setting does for hardware interrupts
; (and as some BIOSes run INT 1Ch): one of four stacks of 256 bytes, the
; next one for each nesting level.
        org     100h
        jmp     install

int08:  mov     [cs:saved_sp], sp
        mov     [cs:saved_ss], ss
        mov     ss, [cs:own_ss]
        mov     sp, [cs:next_sp]
        push    word [cs:saved_ss]
        push    word [cs:saved_sp]
        sub     word [cs:next_sp], 256
        pushf
        call    far [cs:old08]
        cli
        add     word [cs:next_sp], 256
        pop     word [cs:saved_sp]
        pop     word [cs:saved_ss]
        mov     ss, [cs:saved_ss]
        mov     sp, [cs:saved_sp]
        iret

old08:    dd    0
saved_sp: dw    0
saved_ss: dw    0
own_ss:   dw    0
next_sp:  dw    stacks_top
stacks:   times 4 * 256 db 0
stacks_top:
resident_end:

install:
        mov     [own_ss], cs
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
