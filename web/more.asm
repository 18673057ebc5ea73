; MORE.COM, the web page's pager (DOSBox's own DOS has none): shows a text
; a screenful at a time.  MORE FILE, MORE < FILE or COMMAND | MORE.  After
; 24 lines it shows "-- More --" and waits for a key from the keyboard
; itself (standard input may be the text); Esc, Q, Ctrl-C or Ctrl-Break
; stops.  Exit code 1 when FILE cannot be opened.
        cpu 8086
        org 100h

LINES   equ 24                      ; lines a screenful, the prompt's row aside
COLUMNS equ 80
BUFSIZE equ 512

start:  mov si, 81h                 ; the command tail: a file name, or nothing
.blank: lodsb
        cmp al, ' '
        je .blank
        cmp al, 9
        je .blank
        cmp al, 0Dh
        je read                     ; none: standard input (handle 0)
        lea dx, [si-1]
.name:  lodsb
        cmp al, ' '
        ja .name
        mov byte [si-1], 0
        mov ax, 3D00h               ; open for reading
        int 21h
        jc cannot_open
        mov [handle], ax

read:   mov ah, 3Fh
        mov bx, [handle]
        mov cx, BUFSIZE
        mov dx, buffer
        int 21h
        jc done
        test ax, ax
        jz done
        mov cx, ax
        mov si, buffer
.next:  lodsb
        cmp al, 1Ah                 ; Ctrl-Z ends a DOS text
        je done
        call show
        loop .next
        jmp read

done:   mov ax, 4C00h
        int 21h

stop:   mov dx, erase               ; the prompt's line cleared, then a new line
        mov ah, 9
        int 21h
        mov dx, new_line
        int 21h
        jmp done

cannot_open:
        mov dx, no_file
        mov ah, 9
        int 21h
        mov ax, 4C01h
        int 21h

; Writes AL and counts the screen's lines as the BIOS moves the cursor:
; a line feed, or a character written in the last column, starts one.
show:   push ax
        mov dl, al
        mov ah, 2
        int 21h
        pop ax
        cmp al, 0Ah
        je .line
        cmp al, 0Dh
        je .home
        cmp al, 8
        je .back
        cmp al, 9
        je .tab
        cmp al, 7
        je .ret
        inc byte [column]
        jmp .wrap
.tab:   add byte [column], 8
        and byte [column], 0F8h
.wrap:  cmp byte [column], COLUMNS
        jb .ret
.line:  mov byte [column], 0
        inc byte [line]
        cmp byte [line], LINES
        jb .ret
        call wait_key
        ret
.home:  mov byte [column], 0
        ret
.back:  cmp byte [column], 0
        je .ret
        dec byte [column]
.ret:   ret

; "-- More --" until a key; Esc, Q, Ctrl-C or Ctrl-Break (which the BIOS
; queues as key 0000h) ends the program.
wait_key:
        push dx
        mov dx, more
        mov ah, 9
        int 21h
        mov ah, 0                   ; from the keyboard, not standard input
        int 16h
        test ax, ax
        jz stop
        cmp al, 3
        je stop
        cmp al, 1Bh
        je stop
        or al, 20h
        cmp al, 'q'
        je stop
        mov dx, erase
        mov ah, 9
        int 21h
        mov byte [line], 0
        pop dx
        ret

handle  dw 0
line    db 0
column  db 0
more    db "-- More --$"
erase   db 0Dh, "          ", 0Dh, "$"
new_line db 0Dh, 0Ah, "$"
no_file db "MORE: cannot open the file", 0Dh, 0Ah, "$"
buffer:
