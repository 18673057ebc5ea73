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
;
; Here the start, the shell and the output; the floppy, EXEC, the memory
; chain and the INT 21h functions each in a file of its own.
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

%include "floppy.asm"
%include "exec.asm"
%include "memory.asm"
%include "int21.asm"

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
