; BOOTDOS: a small stand-in for DOS, for the tests that need a real BIOS
; under the programs (QEMU's SeaBIOS: its own INT 09h, 16h and 1Ch, QEMU's
; keyboard controller, timer chip and speaker).  It is no DOS: it offers
; only what the suite's programs and the test tools call, the way DOS does
; it, and runs a list of commands the host wrote onto the floppy.
;
; The floppy (the host writes it, tests/kit/dos_session.cpp): sector 0 the
; boot sector (boot.asm), then this, then one sector of directory, then the
; files, each from the start of a sector.  A directory entry is 16 bytes:
; the name as 11 characters (8 + 3, blank-padded), a zero, the first sector
; (word) and the size in bytes (word); a zero name ends the list.
;
; COMMANDS holds the command lines: "NAME tail" or "NAME tail > FILE"
; (FILE may be NUL), and CLS.  NAME.EXE (MZ) or NAME.COM is loaded as
; DOS's EXEC loads it: environment block, program block, PSP.  After the
; last line the stand-in leaves QEMU through its debug-exit device.
;
; What the programs write to a file goes to the host on a port of its own
; (FilePort, a second QEMU debug console): "C" name 0 creates (empties) a
; file, "W" name 0 length(word) bytes appends to it.  The host has every
; byte the moment it is written, even when the machine resets next.  Lines
; of the stand-in's own ("bootdos: ...") go to the debug console, E9h.
        cpu     386
        org     0

DosSegment      equ     60h
DebugPort       equ     0E9h
FilePort        equ     0EAh
ExitPort        equ     0F4h            ; QEMU's isa-debug-exit
SectorsPerTrack equ     18
Heads           equ     2
DirectoryLba    equ     1 + (file_end - $$ + 511) / 512
CommandsSize    equ     4096
NameSize        equ     13              ; "NAME.EXT" and a zero
FileHandles     equ     5               ; handles 5 to 9
FirstFileHandle equ     5

; Where stdout goes.
Console         equ     0
Nul             equ     1
ToFile          equ     2

; The caller's registers in an INT 21h call, from BP (int21).
R_SI    equ     2
R_BX    equ     8
R_DX    equ     10
R_CX    equ     12
R_AX    equ     14
R_DS    equ     16
R_ES    equ     18
R_FLAGS equ     24

start:  cli
        mov     ax, cs
        mov     ds, ax
        mov     es, ax
        mov     ss, ax
        mov     sp, stack_top
        sti
        cld
        mov     di, bss_start           ; memory holds what the BIOS left
        mov     cx, dos_end - bss_start
        xor     al, al
        rep stosb
        mov     [drive], dl
        call    set_vectors
        call    make_chain
        call    make_shell_psp
        mov     ax, DirectoryLba
        call    read_sector
        jc      no_floppy
        mov     si, sector_buf
        mov     di, directory
        mov     cx, 256
        rep movsw
        mov     si, commands_name
        call    find_file
        jc      no_commands
        mov     cx, [file_size]
        cmp     cx, CommandsSize - 1
        ja      no_commands
        mov     di, commands
        xor     si, si
        call    copy_from_file
        jc      no_floppy
        mov     byte [di], 0
        mov     word [next_line], commands
        jmp     shell

no_floppy:
        mov     si, msg_no_floppy
        jmp     fatal
no_commands:
        mov     si, msg_no_commands
fatal:  call    say
        mov     al, 2                   ; QEMU ends with status 5: a failure
        out     ExitPort, al
halt:   cli
        hlt
        jmp     halt

; ---- the machine --------------------------------------------------------

set_vectors:
        push    es
        xor     ax, ax
        mov     es, ax
        mov     word [es:20h * 4], int20
        mov     [es:20h * 4 + 2], cs
        mov     word [es:21h * 4], int21
        mov     [es:21h * 4 + 2], cs
        pop     es
        ret

; One free block from just above the stand-in to the end of conventional
; memory, as the BIOS reports it (INT 12h; SeaBIOS keeps its extended data
; area above).
make_chain:
        mov     ax, dos_end + 15
        shr     ax, 4
        add     ax, DosSegment
        mov     [first_block], ax
        mov     es, ax
        int     12h                     ; kilobytes
        shl     ax, 6
        sub     ax, [first_block]
        dec     ax
        mov     byte [es:0], 'Z'
        mov     word [es:1], 0
        mov     [es:3], ax
        mov     di, 5
        mov     cx, 11
        xor     al, al
        rep stosb
        push    ds
        pop     es
        ret

; The shell's PSP, the parent of every program and the current PSP while
; none runs (a resident program's interrupt work may call DOS then).
make_shell_psp:
        mov     ax, shell_psp_area
        shr     ax, 4
        add     ax, DosSegment
        mov     [shell_psp], ax
        mov     [current_psp], ax
        mov     word [shell_psp_area], 20CDh
        mov     [shell_psp_area + 16h], ax
        ret

; ---- the floppy ---------------------------------------------------------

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

; ---- the shell ----------------------------------------------------------

; Runs the next command line; a program's end comes back here.
shell:  cli
        mov     ax, cs
        mov     ss, ax
        mov     sp, stack_top
        mov     ds, ax
        mov     es, ax
        sti
        cld
        mov     byte [stdout_kind], Console
        mov     ax, [shell_psp]
        mov     [current_psp], ax
        mov     si, [next_line]
        cmp     byte [si], 0
        je      finished
        mov     di, line
        mov     cx, 126                 ; a longer line is cut
.copy:  lodsb
        cmp     al, 0
        je      .last
        cmp     al, 10
        je      .end
        cmp     al, 13
        je      .copy
        jcxz    .copy
        stosb
        dec     cx
        jmp     .copy
.last:  dec     si                      ; stay on the zero
.end:   mov     [next_line], si
        mov     byte [di], 0
        mov     si, prompt              ; as a batch file shows it: an empty
        call    console_text            ; line, the prompt and the line
        mov     si, line
        call    console_text
        mov     si, crlf
        call    console_text
        call    run_line
        jmp     shell

finished:
        xor     al, al                  ; QEMU ends with status 1
        out     ExitPort, al
        jmp     halt

; Splits `line` into the program's name (name11), its tail (tail_start,
; tail_length) and where stdout goes, then runs it.
run_line:
        mov     si, line
        call    skip_spaces
        cmp     byte [si], 0
        je      .done
        mov     di, name11
        mov     cx, 11
        mov     al, ' '
        rep stosb
        mov     di, name11
        mov     cx, 8
.name:  lodsb
        call    word_end
        je      .named
        call    upper
        jcxz    .name                   ; past eight characters: dropped
        stosb
        dec     cx
        jmp     .name
.named: dec     si
        mov     [tail_start], si
        mov     di, si
.tail:  mov     al, [di]                ; the tail ends at '>' or the end
        cmp     al, 0
        je      .trim
        cmp     al, '>'
        je      .trim
        inc     di
        jmp     .tail
.trim:  mov     bx, di
.back:  cmp     bx, si                  ; without the blanks before '>'
        je      .cut
        cmp     byte [bx - 1], ' '
        jne     .cut
        dec     bx
        jmp     .back
.cut:   sub     bx, si
        mov     [tail_length], bx
        cmp     byte [di], '>'
        jne     .builtin
        lea     si, [di + 1]
        call    skip_spaces
        mov     di, stdout_name
        mov     cx, NameSize - 1
.file:  lodsb
        call    word_end
        je      .filed
        call    upper
        stosb
        loop    .file
.filed: mov     byte [di], 0
        mov     byte [stdout_kind], ToFile
        mov     si, stdout_name
        mov     di, nul_name
        mov     cx, 4
        repe cmpsb
        jne     .builtin
        mov     byte [stdout_kind], Nul
.builtin:
        mov     si, name11
        mov     di, cls_name
        mov     cx, 11
        repe cmpsb
        jne     exec
        mov     ax, 0600h               ; CLS: blank the screen, cursor home
        mov     bh, 07h
        xor     cx, cx
        mov     dx, 184Fh
        int     10h
        mov     ah, 02h
        xor     bh, bh
        xor     dx, dx
        int     10h
.done:  ret

skip_spaces:
        cmp     byte [si], ' '
        jne     .done
        inc     si
        jmp     skip_spaces
.done:  ret

; ZF when AL ends a word: the end, a blank or '>'.
word_end:
        cmp     al, 0
        je      .done
        cmp     al, ' '
        je      .done
        cmp     al, '>'
.done:  ret

upper:  cmp     al, 'a'
        jb      .done
        cmp     al, 'z'
        ja      .done
        sub     al, 20h
.done:  ret

; ---- EXEC ---------------------------------------------------------------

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

; ---- the memory chain ---------------------------------------------------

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

; ---- INT 21h ------------------------------------------------------------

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

; ---- output -------------------------------------------------------------

; AL to the screen through the BIOS, at the cursor of the shown page.
console_char:
        pusha
        push    ds
        mov     bx, 40h
        mov     ds, bx
        mov     bh, [62h]
        pop     ds
        mov     bl, 07h
        mov     ah, 0Eh
        int     10h
        popa
        ret

console_text:                           ; the zero-ended text at SI
        lodsb
        or      al, al
        jz      .done
        call    console_char
        jmp     console_text
.done:  ret

; The zero-ended text at SI to the debug console.
say:    lodsb
        or      al, al
        jz      .done
        out     DebugPort, al
        jmp     say
.done:  ret

say_hex:                                ; AX, four digits
        mov     cx, 4
.digit: rol     ax, 4
        push    ax
        and     al, 15
        add     al, '0'
        cmp     al, '9'
        jbe     .out
        add     al, 'A' - '0' - 10
.out:   out     DebugPort, al
        pop     ax
        loop    .digit
        ret

; The message at SI, the program's name, a line end.
say_with_name:
        call    say
        mov     si, name11
        mov     cx, 11
.char:  lodsb
        out     DebugPort, al
        loop    .char
        mov     al, 10
        out     DebugPort, al
        ret

; ---- data ---------------------------------------------------------------

cached_lba:     dw      0FFFFh
commands_name:  db      "COMMANDS   "
cls_name:       db      "CLS        "
nul_name:       db      "NUL", 0
prompt:         db      13, 10, "A:\>", 0
crlf:           db      13, 10, 0
handle_table:   db      1, 1, 1, 0, 2
                times 15 db 0FFh
environment_text:
                db      "PATH=A:\", 0, 0
                dw      1
                db      "A:\"
environment_fixed equ $ - environment_text
                times NameSize db 0
msg_no_floppy:  db      "bootdos: cannot read the floppy", 10, 0
msg_no_commands: db     "bootdos: no COMMANDS file, or one too long", 10, 0
msg_bad_command: db     "Bad command or file name", 13, 10, 0
msg_no_program: db      "bootdos: no such program: ", 0
msg_unreadable: db      "bootdos: cannot read ", 0
msg_no_memory:  db      "bootdos: not enough memory for ", 0
msg_unknown:    db      "bootdos: INT 21h AX=", 0
msg_not_provided: db    "h is not provided", 10, 0
first_block:    dw      0               ; read at the list of lists - 2
lists:
file_end:

        section .bss align=16
bss_start:
drive:          resb    1
stdout_kind:    resb    1
stdout_name:    resb    NameSize
handle_names:   resb    NameSize * FileHandles
name11:         resb    11
header:         resb    28
fixup:          resb    4
file_lba:       resw    1
file_size:      resw    1
next_line:      resw    1
tail_start:     resw    1
tail_length:    resw    1
psp:            resw    1
environment:    resw    1
load_segment:   resw    1
shell_psp:      resw    1
current_psp:    resw    1
entry_ip:       resw    1
entry_cs:       resw    1
entry_ss:       resw    1
entry_sp:       resw    1
line:           resb    128
directory:      resb    512
sector_buf:     resb    512
commands:       resb    CommandsSize
                resb    (16 - ($ - bss_start) % 16) % 16   ; a paragraph of its own
shell_psp_area: resb    256
                resb    1024
stack_top:
dos_end:
