; BOOTDOS: the memory chain, blocks with one-paragraph headers ('M', or
; 'Z' for the last; the owner's PSP or 0 when free; the size in
; paragraphs), walked and split the way DOS does.

; BX paragraphs for owner DX, first fit, as DOS's default strategy: AX the
; block's segment.  CF: none is large enough, BX the largest there is.
allocate:
        push    cx
        push    si
        push    es
        call    coalesce
        mov     ax, [first_block]
        xor     cx, cx
.block: mov     es, ax
        cmp     word [es:1], 0
        jne     .next
        mov     si, [es:3]
        cmp     si, cx
        jbe     .fits
        mov     cx, si
.fits:  cmp     si, bx
        jae     .take
.next:  cmp     byte [es:0], 'M'
        jne     .none
        add     ax, [es:3]
        inc     ax
        jmp     .block
.none:  mov     bx, cx
        stc
        jmp     .done
.take:  call    split
        mov     [es:1], dx
        inc     ax
        clc
.done:  pop     es
        pop     si
        pop     cx
        ret

; CX: the largest free block.
largest_free:
        push    ax
        push    es
        call    coalesce
        mov     ax, [first_block]
        xor     cx, cx
.block: mov     es, ax
        cmp     word [es:1], 0
        jne     .next
        cmp     [es:3], cx
        jbe     .next
        mov     cx, [es:3]
.next:  cmp     byte [es:0], 'M'
        jne     .done
        add     ax, [es:3]
        inc     ax
        jmp     .block
.done:  pop     es
        pop     ax
        ret

; The block whose header is at ES keeps BX paragraphs; the rest becomes a
; free block with the header's kind ('Z' stays last).
split:  push    ax
        push    cx
        push    fs
        mov     cx, [es:3]
        cmp     cx, bx
        jbe     .done
        mov     ax, es
        add     ax, bx
        inc     ax
        mov     fs, ax
        mov     al, [es:0]
        mov     [fs:0], al
        mov     word [fs:1], 0
        sub     cx, bx
        dec     cx
        mov     [fs:3], cx
        mov     byte [es:0], 'M'
        mov     [es:3], bx
.done:  pop     fs
        pop     cx
        pop     ax
        ret

; Free blocks take in the free blocks that follow them.
coalesce:
        pusha
        push    es
        push    fs
        mov     ax, [first_block]
.block: mov     es, ax
        cmp     byte [es:0], 'M'
        jne     .done
        mov     bx, ax
        add     bx, [es:3]
        inc     bx
        mov     fs, bx
        cmp     word [es:1], 0
        jne     .next
        cmp     word [fs:1], 0
        jne     .next
        mov     cl, [fs:0]
        cmp     cl, 'M'
        je      .merge
        cmp     cl, 'Z'
        jne     .done                   ; a damaged chain is left alone
.merge: mov     [es:0], cl
        mov     dx, [fs:3]
        inc     dx
        add     [es:3], dx
        jmp     .block
.next:  mov     ax, bx
        jmp     .block
.done:  pop     fs
        pop     es
        popa
        ret

; Every block of owner DX becomes free, as at a program's end.
free_owned:
        push    ax
        push    es
        mov     ax, [first_block]
.block: mov     es, ax
        cmp     [es:1], dx
        jne     .next
        mov     word [es:1], 0
.next:  cmp     byte [es:0], 'M'
        jne     .done
        add     ax, [es:3]
        inc     ax
        jmp     .block
.done:  pop     es
        pop     ax
        jmp     coalesce

; ZF when ES holds a block header.
valid_header:
        cmp     byte [es:0], 'M'
        je      .done
        cmp     byte [es:0], 'Z'
.done:  ret
