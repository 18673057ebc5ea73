; BOOTDOS: loading and starting a program, as DOS's EXEC does.

; Loads name11 as NAME.EXE, else NAME.COM, and starts it.  Returns only
; when it cannot.
exec:   mov     word [name11 + 8], 'EX'
        mov     byte [name11 + 10], 'E'
        mov     si, name11
        call    find_file
        jnc     .found
        mov     word [name11 + 8], 'CO'
        mov     byte [name11 + 10], 'M'
        call    find_file
        jnc     .found
        mov     si, msg_bad_command
        call    console_text
        mov     si, msg_no_program
        jmp     say_with_name
.found: mov     di, header              ; the MZ header, if it is one
        xor     si, si
        mov     cx, 28
        call    copy_from_file
        jc      .unreadable
        call    make_environment
        jc      .no_memory
        call    program_paragraphs      ; BX
        jc      .no_room
        mov     dx, 8                   ; DOS's own until the PSP exists
        call    allocate
        jc      .no_room
        mov     [psp], ax
        call    name_blocks
        call    load_image
        jc      .unreadable_freed
        call    make_psp
        cmp     byte [stdout_kind], ToFile
        jne     .start
        mov     al, 'C'
        out     FilePort, al
        mov     bx, stdout_name
        call    send_name
.start: jmp     start_program

.unreadable_freed:
        mov     dx, [psp]
        call    free_owned
.unreadable:
        mov     si, msg_unreadable
        jmp     say_with_name
.no_room:
        mov     ax, [environment]
        dec     ax
        mov     es, ax
        mov     word [es:1], 0
        push    ds
        pop     es
        call    coalesce
.no_memory:
        mov     si, msg_no_memory
        jmp     say_with_name

; The environment: one string, an empty one to end them, a count of one and
; the program's full name, as DOS 3 and later give it.  CF: no memory.
make_environment:
        mov     di, environment_text + environment_fixed
        mov     si, name11
        mov     cx, 8
.name:  lodsb
        cmp     al, ' '
        je      .ext
        stosb
        loop    .name
.ext:   mov     al, '.'
        stosb
        mov     si, name11 + 8
        movsw
        movsb
        xor     al, al
        stosb
        mov     bx, di
        sub     bx, environment_text - 15
        shr     bx, 4
        mov     dx, 8
        call    allocate
        jc      .done
        mov     [environment], ax
        mov     cx, di
        mov     si, environment_text
        sub     cx, si
        mov     es, ax
        xor     di, di
        rep movsb
        push    ds
        pop     es
        clc
.done:  ret

; BX: the program block's paragraphs.  An MZ program gets its PSP, its
; image and the extra its header asks for (with a range, as much of it as
; the largest free block allows); a COM program gets the largest free
; block.  CF when that cannot be had.
program_paragraphs:
        call    largest_free            ; CX
        call    is_mz
        jne     .com
        call    image_bytes             ; AX
        add     ax, 15
        shr     ax, 4
        add     ax, 10h                 ; the PSP
        movzx   eax, ax
        movzx   ebx, word [header + 0Ah]   ; the least extra
        movzx   edx, word [header + 0Ch]   ; the most
        cmp     bx, dx
        je      .sum
        movzx   ecx, cx
        sub     ecx, eax                ; the room beyond what it needs
        jnc     .room
        xor     ecx, ecx
.room:  cmp     ecx, edx
        jbe     .most
        mov     ecx, edx
.most:  cmp     ecx, ebx
        jbe     .sum
        mov     ebx, ecx
.sum:   add     ebx, eax
        cmp     ebx, 0FFFFh
        ja      .fail
        clc
        ret
.com:   mov     bx, cx
        clc
        ret
.fail:  stc
        ret

; ZF when the file starts as an MZ program does.
is_mz:  cmp     word [header], 'MZ'
        je      .done
        cmp     word [header], 'ZM'
.done:  ret

; AX: the bytes of the image, after the header.
image_bytes:
        mov     ax, [header + 4]        ; pages of 512 bytes
        shl     ax, 9
        mov     dx, [header + 2]        ; bytes in the last one (0: all)
        or      dx, dx
        jz      .whole
        sub     ax, 512
        add     ax, dx
.whole: mov     dx, [header + 8]        ; header paragraphs
        shl     dx, 4
        sub     ax, dx
        ret

; Both blocks belong to the new PSP, whose block header carries the
; program's name in bytes 8 to 15, as DOS 4 and later keep it.
name_blocks:
        mov     dx, [psp]
        mov     ax, [environment]
        dec     ax
        mov     es, ax
        mov     [es:1], dx
        mov     ax, dx
        dec     ax
        mov     es, ax
        mov     [es:1], dx
        mov     di, 8
        mov     si, name11
        mov     cx, 8
.copy:  lodsb
        cmp     al, ' '
        jne     .put
        xor     al, al
.put:   stosb
        loop    .copy
        push    ds
        pop     es
        ret

; The image into the block: an MZ program's after the PSP, its segment
; fixups added, a COM file whole at PSP:100h.  CF on a read error.
load_image:
        call    is_mz
        jne     .com
        mov     ax, [psp]
        add     ax, 10h
        mov     [load_segment], ax
        mov     es, ax
        xor     di, di
        mov     si, [header + 8]
        shl     si, 4
        call    image_bytes
        mov     cx, ax
        call    copy_from_file
        jc      .done
        mov     si, [header + 18h]      ; the fixups: offset, segment
        mov     cx, [header + 6]
        jcxz    .done
.fixup: push    cx
        push    ds
        pop     es
        mov     di, fixup
        mov     cx, 4
        call    copy_from_file
        pop     cx
        jc      .done
        mov     ax, [fixup + 2]
        add     ax, [load_segment]
        mov     es, ax
        mov     bx, [fixup]
        mov     ax, [load_segment]
        add     [es:bx], ax
        loop    .fixup
        clc
        jmp     .done
.com:   mov     es, [psp]
        mov     di, 100h
        xor     si, si
        mov     cx, [file_size]
        call    copy_from_file
.done:  push    ds
        pop     es
        ret

; The PSP, field by field.
make_psp:
        mov     es, [psp]
        xor     di, di
        mov     cx, 128
        xor     ax, ax
        rep stosw
        mov     word [es:0], 20CDh      ; INT 20h
        mov     ax, [psp]
        mov     bx, ax
        dec     bx
        push    es
        mov     es, bx
        add     ax, [es:3]
        pop     es
        mov     [es:2], ax              ; the segment past the block
        mov     byte [es:5], 9Ah        ; CP/M's far call into DOS
        mov     dword [es:6], 0F01DFEF0h
        push    ds
        xor     si, si
        mov     ds, si
        mov     si, 22h * 4             ; INT 22h, 23h, 24h as found
        mov     di, 0Ah
        mov     cx, 6
        rep movsw
        pop     ds
        mov     ax, [shell_psp]
        mov     [es:16h], ax            ; the parent
        mov     si, handle_table        ; CON, CON, CON, AUX, PRN
        mov     di, 18h
        mov     cx, 20
        rep movsb
        mov     ax, [environment]
        mov     [es:2Ch], ax
        mov     word [es:32h], 20
        mov     word [es:34h], 18h
        mov     ax, [psp]
        mov     [es:36h], ax
        mov     dword [es:38h], 0FFFFFFFFh
        mov     word [es:40h], 5        ; the DOS version SETVER would give
        mov     dword [es:50h], 0CB21CDh   ; INT 21h, RETF
        mov     al, ' '                 ; two blank FCBs
        mov     di, 5Dh
        mov     cx, 11
        rep stosb
        mov     di, 6Dh
        mov     cx, 11
        rep stosb
        mov     cx, [tail_length]       ; the tail, its length, a CR
        mov     [es:80h], cl
        mov     di, 81h
        mov     si, [tail_start]
        rep movsb
        mov     byte [es:di], 13
        push    ds
        pop     es
        ret

; Enters the program as EXEC leaves it: DS = ES = PSP, AX = 0 (both FCB
; drives valid), the stack from the MZ header, or for a COM file at the top
; of the block (at most FFFEh) with a zero word on it, interrupts enabled.
start_program:
        mov     dx, [psp]
        mov     [current_psp], dx
        call    is_mz
        jne     .com
        mov     ax, [load_segment]
        mov     bx, ax
        add     ax, [header + 0Eh]
        mov     [entry_ss], ax
        mov     ax, [header + 10h]
        mov     [entry_sp], ax
        add     bx, [header + 16h]
        mov     [entry_cs], bx
        mov     ax, [header + 14h]
        mov     [entry_ip], ax
        jmp     .go
.com:   mov     [entry_ss], dx
        mov     [entry_cs], dx
        mov     word [entry_ip], 100h
        mov     ax, dx
        dec     ax
        mov     es, ax
        mov     ax, 0FFFEh
        cmp     word [es:3], 1000h
        jae     .top
        mov     ax, [es:3]
        shl     ax, 4
        sub     ax, 2
.top:   mov     [entry_sp], ax
        mov     es, dx
        mov     bx, ax
        mov     word [es:bx], 0         ; a RET ends the program at PSP:0
.go:    cli
        mov     ss, [entry_ss]
        mov     sp, [entry_sp]
        mov     es, dx
        mov     ds, dx
        xor     ax, ax
        xor     bx, bx
        mov     cx, 0FFh
        sti
        jmp     far [cs:entry_ip]
