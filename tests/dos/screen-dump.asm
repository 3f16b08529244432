; SCREEN.COM: writes the text screen (video memory at B800:0000, 80 x 25 cells of a character and
; an attribute) and then the BIOS cursor position (column, row) to the file named on its command
; line, for tests to read what a program left on the screen.
        org 100h
        mov si, 81h
skip:   lodsb                       ; the name starts after the blanks of the command tail
        cmp al, ' '
        je skip
        cmp al, 13
        je fail
        lea dx, [si-1]
find:   lodsb
        cmp al, ' '
        je ended
        cmp al, 13
        jne find
ended:  mov byte [si-1], 0
        mov ah, 3Ch                 ; create the file
        xor cx, cx
        int 21h
        jc fail
        mov bx, ax
        push ds
        mov ax, 0B800h
        mov ds, ax
        xor dx, dx
        mov cx, 4000
        mov ah, 40h
        int 21h
        pop ds
        jc fail
        push ds
        mov ax, 40h
        mov ds, ax
        mov dx, 50h                 ; the cursor of page 0
        mov cx, 2
        mov ah, 40h
        int 21h
        pop ds
        jc fail
        mov ah, 3Eh
        int 21h
        mov ax, 4C00h
        int 21h
fail:   mov ax, 4C01h
        int 21h
