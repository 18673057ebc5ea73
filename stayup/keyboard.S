/* INT 09h: swallows Del while Ctrl and Alt are held; every other scan code
 * goes on to the previous handler by a jump, as if the interrupt had
 * reached it directly.  Pure assembly: the test is two reads and a compare,
 * and a handover must find every register as the interrupt left it.
 */
        .code16
        .section .text.keyboard, "ax"
        .globl  KeyboardHandler
KeyboardHandler:
        pushfw                          /* flags as the interrupt left them */
        push    %ax
        push    %ds
        inb     $0x60, %al              /* the scan code */
        cmp     $0x53, %al              /* Del pressed */
        je      del
pass:   /* Everything as it came, interrupts enabled, and the interrupt frame
           the top of the stack: the previous handler's IRET goes straight
           back to the interrupted code.  Its address as CS sees it:
           __cs_OldInt09 (dos.ld.S). */
        pop     %ds
        pop     %ax
        popfw
        sti                             /* takes effect after the next one */
        ljmpw   *%cs:__cs_OldInt09

del:    mov     $0x40, %ax
        mov     %ax, %ds
        mov     0x17, %al               /* BIOS shift flags */
        and     $0x0C, %al
        cmp     $0x0C, %al              /* Ctrl and Alt both held */
        jne     pass

        /* Swallow.  The grey Del's E0h prefix went on to the BIOS, which
           marked it (0040:0096 bit 1) for the byte after it; that byte is
           this 53h, which it never sees.  Clear the mark as the BIOS would
           have, or it ties the prefix to the next key: a Ctrl or Alt
           release read as the right-hand key's leaves the left one held. */
        andb    $0xFD, 0x96
        /* Take the key from the controller and end the interrupt. */
        inb     $0x61, %al
        mov     %al, %ah
        or      $0x80, %al
        outb    %al, $0x61
        mov     %ah, %al
        outb    %al, $0x61
        mov     $0x20, %al
        outb    %al, $0x20
        pop     %ds
        pop     %ax
        add     $2, %sp                 /* the flags copy: IRET restores them */
        iretw

        .section .note.GNU-stack, "", @progbits
