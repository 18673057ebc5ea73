; FRNAME: stays resident with a short name in its block's header followed
; by stale bytes: "FR", a NUL, then "STALE", as a DOS leaves the header of
; a block that held a longer name before.  Its environment is given back.
        org     100h

        mov     ax, cs
        dec     ax
        mov     es, ax                  ; the header of our own block
        mov     di, 8                   ; its name field
        mov     si, name
        mov     cx, 8
        cld
        rep movsb
        mov     es, [2Ch]
        mov     ah, 49h
        int     21h
        mov     word [2Ch], 0
        mov     dx, (resident_end - $$ + 100h + 15) / 16
        mov     ax, 3100h
        int     21h

name:   db      "FR", 0, "STALE"
resident_end:
