/* INT 09h: swallows Del while Ctrl and Alt are held; every other scan code
 * goes on to the previous handler by a jump, as if the interrupt had
 * reached it directly.  Pure assembly: the test is two reads and a compare,
 * and a handover must find every register as the interrupt left it.
 */
        .code16
        .section .text.keyboard, "ax"
        .globl  KeyboardHandler
KeyboardHandler:
        push    %ax                     /* room for the far address of   */
        push    %ax                     /* the previous handler          */
        pushfw                          /* flags as the interrupt left them */
        push    %ds
        push    %ax
        inb     $0x60, %al              /* the scan code */
        cmp     $0x53, %al              /* Del pressed */
        jne     pass
        mov     $0x40, %ax
        mov     %ax, %ds
        mov     0x17, %al               /* BIOS shift flags */
        and     $0x0C, %al
        cmp     $0x0C, %al              /* Ctrl and Alt both held */
        jne     pass

        /* Swallow: take the key from the controller and end the interrupt. */
        inb     $0x61, %al
        mov     %al, %ah
        or      $0x80, %al
        outb    %al, $0x61
        mov     %ah, %al
        outb    %al, $0x61
        mov     $0x20, %al
        outb    %al, $0x20
        pop     %ax
        pop     %ds
        add     $6, %sp                 /* flags copy and the address room */
        iretw

pass:   /* Fill in the address of the previous handler, restore everything
           and return into it: the interrupt frame is then the top of the
           stack, and its IRET goes straight back to the interrupted code. */
        mov     %cs, %ax
        add     $__code_paras, %ax
        mov     %ax, %ds
        push    %bp
        mov     %sp, %bp                /* bp, ax, ds, flags, offset, segment */
        mov     OldInt09, %ax
        mov     %ax, 8(%bp)
        mov     OldInt09+2, %ax
        mov     %ax, 10(%bp)
        pop     %bp
        pop     %ax
        pop     %ds
        popfw
        sti                             /* takes effect after the next one */
        lretw

        .section .note.GNU-stack, "", @progbits
