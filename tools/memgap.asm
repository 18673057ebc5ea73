; MEMGAP low high [rest]: lays out memory for the programs started after it,
; then stays resident.  Just above its own block it leaves a free block of
; `low` paragraphs, a taken block, a free block of `high` paragraphs and one
; more taken block; with `rest` not 0 it takes all other free memory too,
; down to blocks of under 16 paragraphs.  The two taken blocks are filled
; with A7h bytes, so that a write into them shows.  The taken ones (walls) are larger than the small free blocks
; a kernel may have lying about below, so that DOS's first fit lays all four
; side by side.  A program's environment fits the first hole, and a
; program whose block has about `high` paragraphs loads into the second,
; where DOS has little or nothing to lend above it.  Ends with exit code 1,
; keeping nothing, when DOS did not lay the four blocks side by side.
        cpu 386
        org 100h

WALL    equ 64                      ; paragraphs of each taken block

start:  mov sp, stack_top           ; the stack inside what stays resident
        mov si, 81h                 ; the command tail
        call number
        mov [low], bx
        call number
        mov [high], bx
        call number
        mov [rest], bx

        mov bx, keep                ; COM files get all memory: keep ours only
        mov ah, 4Ah                 ; ES = our PSP
        int 21h
        jc fail
        mov bx, [low]
        call allocate
        mov [low_hole], ax
        mov bx, WALL
        call allocate
        mov [low_wall], ax
        mov bx, [high]
        call allocate
        mov [high_hole], ax
        mov bx, WALL
        call allocate
        mov [high_wall], ax

        cmp word [rest], 0
        je .holes
.take:  mov bx, 0FFFFh              ; fails, with the largest free block in BX
        mov ah, 48h
        int 21h
        cmp bx, 16
        jb .holes
        mov ah, 48h
        int 21h
        jnc .take
.holes:
        mov es, [low_hole]          ; the holes are free again in any case
        mov ah, 49h
        int 21h
        mov es, [high_hole]
        mov ah, 49h
        int 21h

        mov ax, [low_hole]          ; side by side: each header right after
        add ax, [low]               ; the block before it
        inc ax
        cmp ax, [low_wall]
        jne apart
        add ax, WALL + 1
        cmp ax, [high_hole]
        jne apart
        add ax, [high]
        inc ax
        cmp ax, [high_wall]
        jne apart
        cmp word [low_hole], 0
        je apart

        mov es, [low_wall]
        call fill
        mov es, [high_wall]
        call fill

        mov es, [2Ch]               ; our environment is of no use; freed
        mov ah, 49h                 ; last, or its room below our block
        int 21h                     ; would take the walls
        mov word [2Ch], 0
        mov dx, keep
        mov ax, 3100h
        int 21h

apart:  mov es, [low_wall]
        mov ah, 49h
        int 21h
        mov es, [high_wall]
        mov ah, 49h
        int 21h
fail:   mov dx, message
        mov ah, 09h
        int 21h
        mov ax, 4C01h
        int 21h

; Fills the wall at ES with A7h bytes.
fill:   xor di, di
        mov cx, WALL * 16
        mov al, 0A7h
        cld
        rep stosb
        ret

; 48h for BX paragraphs: the segment in AX, 0 when DOS refused.
allocate:
        mov ah, 48h
        int 21h
        jnc .done
        xor ax, ax
.done:  ret

; The next decimal number of the tail at SI, in BX (0 when there is none).
; SI stays on the tail's closing CR, so that later calls find none either.
number: xor bx, bx
.skip:  lodsb
        cmp al, ' '
        je .skip
.digit: cmp al, 13
        je .end
        sub al, '0'
        jb .done
        cmp al, 9
        ja .done
        imul bx, bx, 10
        movzx ax, al
        add bx, ax
        lodsb
        jmp .digit
.end:   dec si
.done:  ret

message:    db "MEMGAP: the blocks are not side by side", 13, 10, "$"
low:        dw 0
high:       dw 0
rest:       dw 0
low_hole:   dw 0
low_wall:   dw 0
high_hole:  dw 0
high_wall:  dw 0
            align 16
            times 2048 db 0     ; room for neighbours' interrupts too
stack_top:
keep        equ (stack_top - $$ + 100h + 15) / 16
