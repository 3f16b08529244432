; TICKS.COM: writes to the file named on its command line the BIOS tick counter at a second
; boundary of the real-time clock, the counter two seconds later, and the real-time clock's hours,
; minutes and seconds (BCD) at the first boundary: 4 + 4 + 3 bytes, for tests of the DOS clock.
        org 100h
        call second_boundary
        mov [rtc], cx
        mov [rtc+2], dh
        call read_ticks
        mov [first], eax
        call second_boundary
        call second_boundary
        call read_ticks
        mov [second], eax
        mov si, 81h
skip:   lodsb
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
        mov ah, 3Ch
        xor cx, cx
        int 21h
        jc fail
        mov bx, ax
        mov dx, first
        mov cx, 11
        mov ah, 40h
        int 21h
        jc fail
        mov ah, 3Eh
        int 21h
        mov ax, 4C00h
        int 21h
fail:   mov ax, 4C01h
        int 21h

; Waits until the real-time clock's seconds change; returns its time (CH, CL, DH).
second_boundary:
        mov ah, 02h
        int 1Ah
        mov bl, dh
.wait:  mov ah, 02h
        int 1Ah
        cmp dh, bl
        je .wait
        ret

read_ticks:
        push es
        mov ax, 40h
        mov es, ax
        mov eax, [es:6Ch]
        pop es
        ret

first:  dd 0
second: dd 0
rtc:    db 0, 0, 0
