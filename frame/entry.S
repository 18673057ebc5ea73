/* Program entry, the interrupt frames and the last step of going resident.
 * Everything else is C++.
 *
 * The compiled code expects DS = ES = SS = the data segment, the high
 * halves of ESP and EBP zero and the direction flag clear.
 */
        .code16

/* ---- start-up ------------------------------------------------------- */
        .section .transient.start, "ax"
        .globl  _start
_start:
        /* DOS enters with DS = ES = PSP and SS:SP from the header, which
           already points into our data segment, at the top of the stack
           area.  The start-up code lies just below: no interrupt may use
           this stack until start-up has one of its own. */
        cli
        mov     %ds, %dx
        mov     %cs, %ax
        add     $__code_paras, %ax
        mov     %ax, %ds
        /* Start-up runs on room that DOS lends just above the block: the
           block grows by LENT_PARAS (function 4Ah, ES = PSP).  Going
           resident shrinks it back to what DOS gave the program, any other
           end frees it whole.  Where the block cannot grow, START_UP_ELSEWHERE
           programs take a block from elsewhere (function 48h), copy the data
           segment there and run start-up in the copy, with the same room
           above its stack; ClearIdStringTail copies the variables back.
           Only where DOS has no such block anywhere does the top of the
           stack area serve.  Other programs grow the block as far as DOS
           can, or else use the top of the stack area. */
        cld
        mov     %es:2, %bx              /* PSP offset 2: the segment past the block, */
        mov     %bx, %fs                /* where the next block's header lies */
        sub     %dx, %bx
        mov     %bx, %si                /* the block as DOS gave it */
        add     $LENT_PARAS, %bx
        mov     %bx, %cx                /* the top of the room to lend, from DS: */
        sub     $0x10 + __code_paras, %cx   /* at most LENT_PARAS past the stack, */
        shl     $4, %cx                 /* inside the segment (dos.ld.S) */
        /* A DOS may run a call on its caller's stack with interrupts
           enabled (FreeDOS does).  Made on the header's stack, the call
           would leave other programs' interrupts only the bytes above
           start-up's code.  Where the next block is free and holds the room
           to lend, the call runs at the top of that room already, as
           start-up does once the block has grown into it. */
        cmpw    $0, %fs:1
        jne     4f
        cmpw    $LENT_PARAS - 1, %fs:3
        jb      4f
        mov     %cx, %sp
4:      mov     $0x4a, %ah
        int     $0x21
        cli                             /* a DOS may hand interrupts back enabled */
        jnc     0f                      /* CX: DOS keeps it */
        mov     $__stack_top, %sp       /* the header's stack again */
#ifdef START_UP_ELSEWHERE
        /* The same for the block from elsewhere: the first free block after
           ours that holds the copy lends the call its top.  DOS may give
           another one (a lower one that fits first): the copy goes there. */
        mov     %fs, %ax
5:      cmpw    $0, %fs:1
        jne     6f
        cmpw    $__copy_paras, %fs:3
        jb      6f
        inc     %ax
        mov     %ax, %ss
        mov     $__copy_top, %sp
        jmp     7f
6:      cmpb    $'M', %fs:0             /* else 'Z': the last block */
        jne     7f
        add     %fs:3, %ax
        inc     %ax
        mov     %ax, %fs
        jmp     5b
7:      mov     $__copy_paras, %bx
        mov     $0x48, %ah
        int     $0x21
        cli
        jnc     2f
        mov     $__stack_top, %sp       /* no block anywhere: the stack area */
        mov     %ds, %ax
        mov     %ax, %ss
        jmp     3f
2:      mov     %ax, %ss                /* the copy's room: an interrupt that */
        mov     $__copy_top, %sp        /* comes during the copy lands there */
        mov     %ax, %es                /* the copy: the data up to start-up's variables */
        xchg    %ax, %si                /* AX: the block as DOS gave it */
        xor     %si, %si
        xor     %di, %di
        mov     $__copy_words, %cx
        sti
        rep movsw
        xchg    %ax, %si
        push    %es
        pop     %ds
        jmp     3f
#else
        cmp     %si, %bx                /* the most DOS can give */
        jbe     3f
        mov     $0x4a, %ah
        int     $0x21
        cli
        jc      3f
1:      sub     $0x10 + __code_paras, %bx   /* grown as far as DOS can: its end */
        shl     $4, %bx
        mov     %bx, %cx
#endif
0:      mov     %cx, %sp
3:      sti
        push    %ds
        pop     %es
        /* Start-up's variables (the resident ones are zeros in the file);
           only now, or the clear would wipe an earlier store. */
        mov     $__tbss_start, %di
        mov     $__tbss_bytes, %cx
        xor     %al, %al
        rep stosb
        mov     %dx, PspSegment
        mov     %si, BlockParagraphs
        movzwl  %sp, %esp
        xor     %ebp, %ebp
        calll   main                    /* it ends the program or goes resident */

/* Start-up may lay code and constants into the zeros of the IdString slot
   (dos.ld.S); just before going resident they become zeros again.  This
   routine is start-up code, kept out of the slot by link_dos.sh. */
        .section .transient.cleartail, "ax"
        .globl  ClearIdStringTail
ClearIdStringTail:
        mov     $__id_tail, %di         /* ES = DS and DF clear, as compiled code has them */
        mov     $__id_tail_used, %cx
        xor     %al, %al
        rep stosb
#ifdef START_UP_ELSEWHERE
/* Running in a copy of the data segment (_start): the code, the slot and
   the variables that stay resident go back to the real data segment, the
   copy is freed, and the last steps go on on its stack, as on room lent
   above the block, until DOS keeps the program resident.  The copy's
   memory is left as it is meanwhile: nothing allocates from DOS in
   between.  The vector is set only after this, so the handlers only ever
   see the real data segment. */
        call    onCopy
        je      1f
        mov     %ax, %es
        xor     %di, %di
        push    %si
        xor     %si, %si
        mov     $__resident_data_words, %cx
        rep movsw
        pop     %si
        push    %ds
        pop     %es                     /* on into FreeStartUpCopy */

/* Every other end, too: the copy, if start-up runs in one, is freed before
   the program ends (DOS would free it too, with the program's other
   blocks). */
        .globl  FreeStartUpCopy
FreeStartUpCopy:
        call    onCopy
        je      1f
        mov     $0x49, %ah              /* ES = DS, as compiled code has them */
        int     $0x21
1:
#endif
        retl

#ifdef START_UP_ELSEWHERE
/* ZF clear when DS is not the real data segment; AX: the real one. */
onCopy:
        mov     %cs, %ax
        add     $__code_paras, %ax
        mov     %ds, %cx
        cmp     %ax, %cx
        ret
#endif

/* ---- the last step ---------------------------------------------------- */
        .section .text.stayresident, "ax"
        .globl  SetVectorAndStayResident
/* EAX: AX for function 25h (vector) in the low half, AX for function 31h
   (exit code) in the high half; DX: the handler's offset in CS; CX: the
   paragraphs to keep.  Resident, and on a stack that no tick can reach:
   once the vector points at us a tick may come, and the tick's work
   overwrites the start-up code and stack below the top of the stack area.
   So it stays on the room lent above the block, or else takes the top of
   the stack area, above the interrupt work's stack. */
SetVectorAndStayResident:
        cmp     $__stack_top, %sp       /* on room lent above the block: stay */
        ja      1f
        mov     $__stack_top, %esp
1:      mov     %cx, %bx
        push    %ds
        push    %cs
        pop     %ds
        int     $0x21                   /* 25h: set the vector */
        pop     %ds
        shr     $16, %eax
        mov     %bx, %dx
        int     $0x21                   /* 31h: keep resident, no return */
        hlt

/* ---- INT 1Ch ---------------------------------------------------------- */
/* Every register of the interrupted program is saved on its stack and
   given back: the previous handler, foreign code, may change any of them
   but SS and SP.  On the interrupted stack: the interrupt frame, 36 bytes
   of registers (PUSHAD's slot for ESP holds FS and GS, which POPAD skips)
   and the chained call's frame, 48 bytes.  The previous handler is called
   as if by INT, with interrupts enabled, through its address as CS sees
   it (__cs_OldInt1C, dos.ld.S). */
        .macro  SAVE_ALL
        pushal
        push    %ds
        push    %es
        mov     %sp, %bp
        mov     %fs, 16(%bp)            /* over the saved ESP */
        mov     %gs, 18(%bp)
        .endm

        .macro  CHAIN_AND_RETURN
        sti
        pushfw
        lcallw  *%cs:__cs_OldInt1C
        mov     %sp, %bp
        mov     16(%bp), %fs
        mov     18(%bp), %gs
        pop     %es
        pop     %ds
        popal
        iretw
        .endm

#if defined(TICK_SPEAKER_OFF)
        .section .text.tick, "ax"
        .globl  TickHandler, SpeakerOff
/* HUSHBOX: the whole work is one read, change and write of port 61h, with
   interrupts disabled, and needs neither the data segment nor a stack. */
TickHandler:
        SAVE_ALL
        cli
SpeakerOff:
        inb     $0x61, %al
        and     $0xfc, %al              /* timer gate and speaker data off */
        outb    %al, $0x61
        CHAIN_AND_RETURN

#elif defined(TICK_WORK)
        .section .text.tick, "ax"
        .globl  TickHandler
/* Runs the per-tick work with interrupts disabled on a stack of our own.
   A work that calls the BIOS (TICK_WORK_CALLS_BIOS) may be interrupted
   anyway, when the BIOS enables interrupts.  A tick that comes in then
   finds TickBusy set, skips the work and only chains, on whatever stack
   it came in on: the BIOS, or DOS's stacks for hardware interrupts, may
   run INT 1Ch on a stack of their own, so the stack tells nothing.  The
   flag is set and cleared with interrupts disabled.  Any other work runs
   to its end with interrupts disabled, so no entry can find its stack in
   use, and needs no flag. */
TickHandler:
        SAVE_ALL
        mov     %cs, %ax
        add     $__code_paras, %ax
        mov     %ax, %ds
        cli
#ifdef TICK_WORK_CALLS_BIOS
        btsw    $0, TickBusy
        jc      1f
#endif
        mov     %esp, InterruptedStack
        mov     %ss, InterruptedStack+4
        mov     %ax, %ss
        mov     $__tick_stack_top, %esp
        /* ES and the direction flag are left as found: the work uses no
           string instructions (a build test checks). */
        calll   TICK_WORK
#ifdef TICK_WORK_CALLS_BIOS
        cli                             /* the BIOS may have enabled them */
#endif
        lss     InterruptedStack, %esp
#ifdef TICK_WORK_CALLS_BIOS
        movb    $0, TickBusy            /* DS: the work hands it back as it found it */
#endif
1:      CHAIN_AND_RETURN

        .section .bss.tick, "aw", @nobits
InterruptedStack:
        .long   0                       /* ESP, then SS, as LSS reads them */
        .word   0
#ifdef TICK_WORK_CALLS_BIOS
TickBusy:
        .word   0                       /* bit 0: the work is running */
#endif
#endif

/* ---- INT 1Bh ---------------------------------------------------------- */
        .section .text.breakstub, "ax"
        .globl  BreakStub
/* Ctrl-Break does nothing while the program is resident. */
BreakStub:
        iretw

        .section .text.consolebreak, "ax"
        .globl  ConsoleBreak
/* The screen console's Ctrl-Break handler: a break during start-up is
   ignored, since start-up is short and leaves nothing half done. */
ConsoleBreak:
        iretw

        .section .note.GNU-stack, "", @progbits
