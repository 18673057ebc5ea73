; BOOTDOS: reading the floppy, one sector at a time, and its directory.

; Sector AX to sector_buf, unless it is there already.  CF on failure.
; Always through this one buffer: it lies where no read crosses a 64 KB
; boundary, which the floppy's DMA cannot.
read_sector:
        cmp     ax, [cached_lba]
        je      .done                   ; CF clear
        pusha
        push    es
        mov     word [cached_lba], 0FFFFh
        xor     dx, dx
        mov     cx, SectorsPerTrack
        div     cx                      ; AX: track, DX: sector - 1
        mov     cl, dl
        inc     cl
        mov     dh, al
        and     dh, Heads - 1
        shr     ax, 1
        mov     ch, al
        mov     dl, [drive]
        push    ds
        pop     es
        mov     bx, sector_buf
        mov     di, 3                   ; three tries, a reset between them
.try:   mov     ax, 0201h
        int     13h
        jnc     .read
        xor     ax, ax
        int     13h
        dec     di
        jnz     .try
        pop     es
        popa
        stc
        ret
.read:  pop     es
        popa
        mov     [cached_lba], ax
        clc
.done:  ret

; The directory entry named by the 11 characters at SI: its first sector
; and size into file_lba and file_size.  CF when there is none.
find_file:
        pusha
        mov     bx, directory
.entry: cmp     byte [bx], 0
        je      .none
        push    si
        mov     di, bx
        mov     cx, 11
        repe cmpsb
        pop     si
        je      .found
        add     bx, 16
        cmp     bx, directory + 512
        jb      .entry
.none:  popa
        stc
        ret
.found: mov     ax, [bx + 12]
        mov     [file_lba], ax
        mov     ax, [bx + 14]
        mov     [file_size], ax
        popa
        clc
        ret

; CX bytes of the file from its offset SI to ES:DI (DI, SI advance).
copy_from_file:
        jcxz    .done
.byte:  call    file_byte
        jc      .done
        stosb
        inc     si
        loop    .byte
.done:  ret

; AL: the byte at offset SI of the file.  CF on a read error.
file_byte:
        push    bx
        mov     ax, si
        shr     ax, 9
        add     ax, [file_lba]
        call    read_sector
        jc      .done
        mov     bx, si
        and     bx, 511
        mov     al, [sector_buf + bx]
.done:  pop     bx
        ret
