; RESIDENT.COM KB: stays resident holding all the memory DOS gave it (the largest free block) but
; the KB kilobytes named on its command line, and does nothing else: the programs started after
; it find that much conventional memory free, less DOS's 16-byte header of the block.
        org 100h
        mov si, 81h
        xor bx, bx
skip:   lodsb
        cmp al, ' '
        je skip
digit:  sub al, '0'
        jb parsed
        cmp al, 9
        ja parsed
        cmp bx, 1000
        jae fail
        imul bx, bx, 10
        movzx ax, al
        add bx, ax
        lodsb
        jmp digit
parsed: ; The block runs from the PSP to the segment in the PSP's word at 2.
        mov ax, [2]
        mov dx, cs
        sub ax, dx
        shl bx, 6                       ; kilobytes to paragraphs
        sub ax, bx
        jb fail
        cmp ax, (end - $$ + 100h + 15) / 16
        jb fail
        mov dx, ax
        mov ax, 3100h
        int 21h
fail:   mov ax, 4C01h
        int 21h
end:
