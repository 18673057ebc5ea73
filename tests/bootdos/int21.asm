; BOOTDOS: the DOS functions, INT 21h (and INT 20h, which ends a program).

; On the caller's stack, with interrupts enabled, as DOS runs most calls.
; A handler finds the caller's registers from BP, changes them there and
; returns CF, which goes into the caller's flags.
int20:  mov     ax, 4C00h
int21:  sti
        push    es
        push    ds
        pusha
        mov     bp, sp
        push    cs
        pop     ds
        push    cs
        pop     es
        cld
        mov     si, functions
.find:  cmp     si, functions_end
        je      .unknown
        cmp     ah, [si]
        je      .call
        add     si, 3
        jmp     .find
.call:  call    [si + 1]
        jmp     .return
.unknown:
        mov     si, msg_unknown
        call    say
        mov     ax, [bp + R_AX]
        call    say_hex
        mov     si, msg_not_provided
        call    say
        mov     ax, 1
        call    error
.return:
        jc      .carry
        and     byte [bp + R_FLAGS], 0FEh
        jmp     .out
.carry: or      byte [bp + R_FLAGS], 1
.out:   popa
        pop     ds
        pop     es
        iret

; AX: the error code for the caller; CF.
error:  mov     [bp + R_AX], ax
        stc
        ret

functions:
        db      02h
        dw      char_out
        db      09h
        dw      string_out
        db      25h
        dw      set_vector
        db      31h
        dw      keep_resident
        db      35h
        dw      get_vector
        db      3Ch
        dw      create_file
        db      3Eh
        dw      close_file
        db      40h
        dw      write_handle_call
        db      48h
        dw      allocate_call
        db      49h
        dw      free_call
        db      4Ah
        dw      resize_call
        db      4Ch
        dw      terminate
        db      51h
        dw      get_psp
        db      52h
        dw      list_of_lists
        db      58h
        dw      strategy
        db      62h
        dw      get_psp
functions_end:

char_out:
        lea     si, [bp + R_DX]         ; DL, on the caller's stack
        push    ss
        pop     es
        mov     cx, 1
        mov     bx, 1
        jmp     write_handle

string_out:                             ; up to the '$'
        mov     es, [bp + R_DS]
        mov     si, [bp + R_DX]
        mov     di, si
        mov     al, '$'
        mov     cx, 0FFFFh
        repne scasb
        mov     cx, di
        sub     cx, si
        dec     cx
        mov     bx, 1
        jmp     write_handle

set_vector:
        movzx   bx, byte [bp + R_AX]
        shl     bx, 2
        xor     ax, ax
        mov     es, ax
        mov     ax, [bp + R_DX]
        mov     dx, [bp + R_DS]
        cli
        mov     [es:bx], ax
        mov     [es:bx + 2], dx
        sti
        clc
        ret

get_vector:
        movzx   bx, byte [bp + R_AX]
        shl     bx, 2
        xor     ax, ax
        mov     es, ax
        mov     ax, [es:bx]
        mov     [bp + R_BX], ax
        mov     ax, [es:bx + 2]
        mov     [bp + R_ES], ax
        clc
        ret

write_handle_call:
        mov     bx, [bp + R_BX]
        mov     cx, [bp + R_CX]
        mov     es, [bp + R_DS]
        mov     si, [bp + R_DX]
        call    write_handle
        jc      .done
        mov     [bp + R_AX], cx
.done:  ret

; CX bytes from ES:SI to handle BX: 1 stdout (the console, NUL or a file),
; 2 the console, 5 to 9 the files created.  CF and AX = 6 for any other.
write_handle:
        cmp     bx, 1
        je      .stdout
        cmp     bx, 2
        je      .console
        sub     bx, FirstFileHandle
        jb      .bad
        cmp     bx, FileHandles
        jae     .bad
        imul    bx, bx, NameSize
        add     bx, handle_names
        cmp     byte [bx], 0
        je      .bad
        jmp     .file
.stdout:
        cmp     byte [stdout_kind], Console
        je      .console
        cmp     byte [stdout_kind], Nul
        je      .done
        mov     bx, stdout_name
.file:  mov     al, 'W'
        out     FilePort, al
        call    send_name
        mov     al, cl
        out     FilePort, al
        mov     al, ch
        out     FilePort, al
        jcxz    .done
        push    cx
        push    si
.byte:  mov     al, [es:si]
        out     FilePort, al
        inc     si
        loop    .byte
        pop     si
        pop     cx
        jmp     .done
.console:
        jcxz    .done
        push    cx
        push    si
.char:  mov     al, [es:si]
        call    console_char
        inc     si
        loop    .char
        pop     si
        pop     cx
.done:  clc
        ret
.bad:   mov     ax, 6
        stc
        ret

create_file:                            ; DS:DX the name
        mov     bx, handle_names
        xor     ax, ax
.slot:  cmp     byte [bx], 0
        je      .free
        add     bx, NameSize
        inc     ax
        cmp     ax, FileHandles
        jb      .slot
        mov     ax, 4                   ; too many open files
        jmp     error
.free:  add     ax, FirstFileHandle
        mov     [bp + R_AX], ax
        push    ds
        mov     di, bx
        mov     si, [bp + R_DX]
        mov     ds, [bp + R_DS]
        mov     cx, NameSize - 1
.name:  lodsb
        or      al, al
        jz      .named
        call    upper
        stosb
        loop    .name
.named: pop     ds
        mov     byte [di], 0
        mov     al, 'C'
        out     FilePort, al
        call    send_name
        clc
        ret

close_file:
        mov     bx, [bp + R_BX]
        cmp     bx, FirstFileHandle
        jb      .done
        sub     bx, FirstFileHandle
        cmp     bx, FileHandles
        jae     .bad
        imul    bx, bx, NameSize
        add     bx, handle_names
        cmp     byte [bx], 0
        je      .bad
        mov     byte [bx], 0
.done:  clc
        ret
.bad:   mov     ax, 6
        jmp     error

; The zero-ended name at BX, with its zero, to the file port.
send_name:
        push    si
        mov     si, bx
.byte:  lodsb
        out     FilePort, al
        or      al, al
        jnz     .byte
        pop     si
        ret

allocate_call:
        mov     bx, [bp + R_BX]
        mov     dx, [current_psp]
        call    allocate
        jc      .none
        mov     [bp + R_AX], ax
        ret
.none:  mov     [bp + R_BX], bx
        mov     ax, 8
        jmp     error

free_call:
        mov     ax, [bp + R_ES]
        dec     ax
        mov     es, ax
        call    valid_header
        jne     .bad
        mov     word [es:1], 0
        call    coalesce
        clc
        ret
.bad:   mov     ax, 9
        jmp     error

; Shrinks in place, or grows into the free block that follows; otherwise
; CF, AX = 8 and BX the most the block can have.
resize_call:
        mov     ax, [bp + R_ES]
        dec     ax
        mov     es, ax
        call    valid_header
        jne     .bad
        mov     bx, [bp + R_BX]
        mov     cx, [es:3]
        cmp     bx, cx
        ja      .grow
        call    split
        call    coalesce
        clc
        ret
.grow:  cmp     byte [es:0], 'M'
        jne     .short                  ; the last block: nothing follows
        add     ax, cx
        inc     ax
        mov     fs, ax
        cmp     word [fs:1], 0
        jne     .short
        mov     dl, [fs:0]
        cmp     dl, 'M'
        je      .free
        cmp     dl, 'Z'
        jne     .short
.free:  add     cx, [fs:3]
        inc     cx                      ; the most it can have
        cmp     cx, bx
        jb      .short
        mov     [es:0], dl              ; the whole free block, kind and all
        mov     [es:3], cx
        call    split                   ; then back to what was asked
        clc
        ret
.short: mov     [bp + R_BX], cx
        mov     ax, 8
        jmp     error
.bad:   mov     ax, 9
        jmp     error

; Keeps DX paragraphs of the PSP's block (at least the PSP's first 96
; bytes, at most the block), leaves its other blocks as they are.
keep_resident:
        mov     ax, [current_psp]
        dec     ax
        mov     es, ax
        mov     bx, [bp + R_DX]
        cmp     bx, 6
        jae     .least
        mov     bx, 6
.least: cmp     bx, [es:3]
        jbe     .keep
        mov     bx, [es:3]
.keep:  call    split
        call    coalesce
        jmp     shell

; Frees the program's blocks, its environment among them.
terminate:
        mov     dx, [current_psp]
        call    free_owned
        jmp     shell

get_psp:
        mov     ax, [current_psp]
        mov     [bp + R_BX], ax
        clc
        ret

; The list of lists: only the word before it, the first block's header,
; is offered.
list_of_lists:
        mov     [bp + R_ES], cs
        mov     word [bp + R_BX], lists
        clc
        ret

; First fit only, and no upper memory: linking it in fails, as under DOS 5
; and later on a machine without it.
strategy:
        mov     al, [bp + R_AX]
        cmp     al, 0
        je      .first_fit
        cmp     al, 2
        je      .unlinked
        cmp     al, 1
        je      .done
        mov     ax, 1
        jmp     error
.first_fit:
        mov     word [bp + R_AX], 0
        jmp     .done
.unlinked:
        mov     byte [bp + R_AX], 0
.done:  clc
        ret
