; FTTIGHT N: leaves the next program a hole of exactly N paragraphs, with
; a block of its own right after it, so that DOS has no room to lend above
; that program's block.  Below the hole lies a smaller one of 64
; paragraphs, where the next program's environment goes.  Both holes are
; free blocks between blocks of 32 paragraphs that FTTIGHT keeps resident.
        org     100h

; The plugs are larger than the small holes DOS leaves low in memory, so
; that they come right after the holes.
PLUG    equ     32

        ; N, decimal, from the command tail
        mov     si, 81h
        xor     bx, bx
.skip:  lodsb
        cmp     al, ' '
        je      .skip
.digit: sub     al, '0'
        cmp     al, 9
        ja      .parsed
        xor     ah, ah
        imul    bx, bx, 10
        add     bx, ax
        lodsb
        jmp     .digit
.parsed:
        mov     [hole], bx
        ; shrink to the PSP and this code
        mov     bx, (program_end - $$ + 100h + 15) / 16
        mov     ah, 4Ah
        int     21h
        mov     bx, 64                  ; the environment's hole
        call    take
        mov     [first], ax
        mov     bx, PLUG                ; a plug
        call    take
        mov     bx, [hole]              ; the program's hole
        call    take
        mov     [second], ax
        mov     bx, PLUG                ; the plug right after it
        call    take
        mov     es, [first]
        mov     ah, 49h
        int     21h
        mov     es, [second]
        mov     ah, 49h
        int     21h
        mov     dx, (program_end - $$ + 100h + 15) / 16
        mov     ax, 3100h
        int     21h

take:   mov     ah, 48h
        int     21h
        jc      .fail
        ret
.fail:  mov     ax, 4C01h
        int     21h

hole:   dw      0
first:  dw      0
second: dw      0
program_end:
