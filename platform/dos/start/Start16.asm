; TONVEX.EXE's start-up: an MZ program whose real-mode part checks the PC, finds memory above 1 MB
; (through XMS where HIMEM is loaded, else raw), reads the 32-bit program image there from its own
; file and runs it in flat 32-bit protected mode, with its segments based where the image lies. It
; stays below 1 MB while the program runs, for three services: DOS and BIOS calls in real mode,
; hardware interrupts reflected to their real-mode handlers, and the way back to DOS with
; everything put back.
;
;   nasm -f bin -DIMAGE='"image.bin"' -o TONVEX.EXE Start16.asm
;
; The image follows the load module in the file, where DOS does not load it: the program holds no
; more conventional memory than the start-up and its buffer for DOS calls, which also carries the
; image up, a piece at a time, through the call gate the program uses afterwards.
;
; The master interrupt controller is moved from vectors 8-15, which the processor uses for its
; own exceptions in protected mode, to 50h-57h. The real-mode vectors 50h-57h then hold copies of
; vectors 8-15, so an interrupt that arrives during a real-mode call goes straight to the BIOS's
; handler, and one that arrives in protected mode is reflected to the handler of vector 8-15.

%ifndef IMAGE
%error "IMAGE must name the flat 32-bit program image"
%endif

SEL_CODE        equ 08h     ; the program's code: base at the image, 4 GiB
SEL_DATA        equ 10h     ; the program's data and stack: the same base
SEL_CODE16      equ 18h     ; this start-up's code as a 16-bit segment, for the way to real mode
SEL_DATA16      equ 20h     ; its data, 64 KiB, as real mode expects the segment caches
SEL_FLAT        equ 28h     ; all memory from 0, for the copy of the image
SEL_GLUE        equ 30h     ; this start-up's 32-bit code: base at the start-up
SEL_GLUED       equ 38h     ; its 32-bit data

IRQ_BASE        equ 50h     ; where the master controller's interrupts arrive while the program runs
SLAVE_BASE      equ 70h     ; the slave controller's, as the BIOS set it
TRANSFER_BYTES  equ 4000h   ; the buffer below 1 MB for DOS calls
RM_STACK_BYTES  equ 1000h
PM_STACK_BYTES  equ 40000h  ; the program's stack
MIN_HEAP_BYTES  equ 100000h ; the program needs at least this much memory beyond its image
MOST_MEMORY_KB  equ 65536   ; no more than this is taken from XMS
FAULT_STATUS    equ 3
NO_HANDLE       equ 0FFFFh
ENVIRONMENT_SEG equ 2Ch     ; in the PSP
MOST_ENV_BYTES  equ 8000h   ; the most of the environment block that is searched for the path
IMAGE_HEADER_BYTES equ 16
IMAGE_OFFSET    equ 32 + load_size      ; where the image lies in the file
IMAGE_BYTES     equ image_end - image_start

MODE_CALL       equ 0
MODE_REFLECT    equ 1
MODE_EXIT       equ 2

INFO_IMAGE_BASE     equ 0
INFO_TRANSFER_SIZE  equ 4
INFO_HEAP_START     equ 8
INFO_HEAP_END       equ 12
INFO_BREAK_ADDRESS  equ 16
INFO_GLUE_CALL      equ 20
INFO_GLUE_EXIT      equ 28
INFO_TRANSFER_SEG   equ 36
INFO_PSP_SEG        equ 38
INFO_TIMER_FAST     equ 40
INFO_BYTES          equ 41

; ---------------------------------------------------------------------------------------------
        section header start=0 vstart=0
        db "MZ"
        dw (32 + load_size) % 512               ; bytes in the last page
        dw (32 + load_size + 511) / 512         ; pages in the file
        dw 0                                    ; no relocations
        dw 2                                    ; header paragraphs
        dw TRANSFER_BYTES / 16 + 1              ; paragraphs needed beyond the load image
        dw TRANSFER_BYTES / 16 + 1              ; and no more
        dw 0                                    ; SS, relative to the load image
        dw rm_stack_top                         ; SP
        dw 0                                    ; checksum
        dw start                                ; IP
        dw 0                                    ; CS, relative
        dw 1Ch                                  ; relocation table (empty)
        dw 0                                    ; overlay
        times 32 - ($ - $$) db 0

; ---------------------------------------------------------------------------------------------
        section load follows=header vstart=0
        bits 16
load_begin:

start:
        mov ax, cs
        mov ds, ax
        mov [psp_segment], es
        mov [stub_segment], ax
        cli
        mov ss, ax
        mov sp, rm_stack_top
        sti
        cld

        ; A 386 or later: an 8086 keeps flag bits 12-15 set, a 286 in real mode keeps them clear.
        pushf
        pop ax
        mov cx, ax
        and ax, 0FFFh
        push ax
        popf
        pushf
        pop ax
        and ax, 0F000h
        cmp ax, 0F000h
        je no_486
        mov ax, cx
        or ax, 7000h
        push ax
        popf
        pushf
        pop ax
        push cx
        popf
        test ax, 7000h
        jz no_486

        ; A 486 or later: a 386 cannot toggle the alignment-check flag. The program is compiled for
        ; the 486 and would meet an instruction a 386 lacks.
        pushfd
        pop eax
        mov ecx, eax
        xor eax, 40000h
        push eax
        popfd
        pushfd
        pop eax
        push ecx
        popfd
        xor eax, ecx
        test eax, 40000h
        jz no_486

        ; Already in protected mode (virtual 8086 under a memory manager or Windows): no way in.
        smsw ax
        test al, 1
        jnz in_v86

        ; A math coprocessor. Without one (a 486SX) CR0 may say that it is emulated: then a
        ; coprocessor instruction would trap, so none is tried.
        mov eax, cr0
        test al, 4
        jnz no_fpu
        fninit
        mov word [fpu_probe], 5A5Ah
        fnstsw [fpu_probe]
        cmp byte [fpu_probe], 0
        jne no_fpu
        fnstcw [fpu_probe]
        mov ax, [fpu_probe]
        and ax, 103Fh
        cmp ax, 003Fh
        jne no_fpu

        ; Ctrl-C and critical errors, before the first call that reads the disk: DOS puts both
        ; vectors back itself when the program ends.
        mov ax, 2523h
        mov dx, int23_handler
        int 21h
        mov ax, 2524h
        mov dx, int24_handler
        int 21h

        ; The image's header, from the file; the file stays open for the image itself.
        call open_image
        jc no_file
        call seek_image
        jc read_failed
        mov ah, 3Fh
        mov bx, [image_handle]
        mov cx, IMAGE_HEADER_BYTES
        mov dx, image_header
        int 21h
        jc read_failed
        cmp ax, IMAGE_HEADER_BYTES
        jne bad_image
        cmp dword [image_header], "TVX1"
        jne bad_image
        mov eax, [image_header + 4]
        mov [entry_offset], eax
        mov eax, [image_header + 8]
        mov [memory_end], eax
        mov eax, [image_header + 12]
        mov [info_offset], eax
        ; Every field within the image, so that a damaged file cannot send a write elsewhere.
        cmp dword [memory_end], IMAGE_BYTES
        jb bad_image
        cmp dword [memory_end], 40000000h
        ja bad_image
        cmp dword [entry_offset], IMAGE_BYTES
        jae bad_image
        cmp dword [info_offset], IMAGE_BYTES - INFO_BYTES
        ja bad_image
        call seek_image
        jc read_failed

        movzx eax, word [stub_segment]
        shl eax, 4
        mov [stub_linear], eax

        call get_memory
        jc no_memory
        ; The layout of the block: the image and its zeroed data, the heap, the stack at the top.
        mov eax, [block_base]
        add eax, 15
        and eax, ~15
        mov [image_base], eax
        sub eax, [block_base]
        mov ecx, [block_bytes]
        sub ecx, eax
        and ecx, ~15
        mov [stack_top], ecx
        mov eax, [memory_end]
        add eax, 15
        and eax, ~15
        mov [heap_start], eax
        mov edx, ecx
        sub edx, PM_STACK_BYTES
        mov [heap_end], edx
        add eax, MIN_HEAP_BYTES
        cmp eax, edx
        ja no_memory_free

        ; The buffer for DOS calls lies just after the load image.
        mov ax, [stub_segment]
        add ax, (load_size + 15) / 16
        mov [transfer_segment], ax
        movzx eax, word [stub_segment]
        shl eax, 4
        add eax, break_count
        mov [break_address], eax

        mov ax, [stub_segment]
        mov [real_int.cs_patch], ax

        ; Descriptor bases.
        mov eax, [image_base]
        mov di, gdt + SEL_CODE
        call set_base
        mov di, gdt + SEL_DATA
        call set_base
        mov eax, [stub_linear]
        mov di, gdt + SEL_CODE16
        call set_base
        mov di, gdt + SEL_DATA16
        call set_base
        mov di, gdt + SEL_GLUE
        call set_base
        mov di, gdt + SEL_GLUED
        call set_base
        mov eax, [stub_linear]
        add eax, gdt
        mov [gdt_pointer + 2], eax
        mov eax, [stub_linear]
        add eax, idt
        mov [pm_idt_pointer + 2], eax

        ; The protected-mode gates: every vector goes to its stub.
        mov si, vector_stubs
        mov di, idt
        mov cx, 256
.gate:  lodsw
        mov [di], ax
        mov word [di + 2], SEL_GLUE
        mov word [di + 4], 8E00h        ; a 32-bit interrupt gate
        mov word [di + 6], 0
        add di, 8
        loop .gate

        ; Ctrl-Break is counted at once (DOS's own handler would only flag it for a later DOS
        ; call, which playback does not make) and not passed on, so that DOS does not count it again.
        push es
        mov ax, 351Bh
        int 21h
        mov [saved_break_vector], bx
        mov [saved_break_vector + 2], es
        pop es
        mov ax, 251Bh
        mov dx, int23_handler
        int 21h
        mov byte [break_hooked], 1

        cli
        ; Vectors 50h-57h: kept, then copies of vectors 8-15.
        push ds
        xor ax, ax
        mov es, ax
        mov si, 8 * 4
        mov di, IRQ_BASE * 4
        mov bx, saved_vectors
        mov cx, 8
.vector:
        mov eax, [es:di]
        mov [bx], eax
        mov eax, [es:si]
        mov [es:di], eax
        add si, 4
        add di, 4
        add bx, 4
        loop .vector
        pop ds
        push ds
        pop es
        mov byte [vectors_moved], 1
        mov al, IRQ_BASE
        call program_master_pic

        ; Into protected mode.
        lgdt [gdt_pointer]
        lidt [pm_idt_pointer]
        mov eax, cr0
        or al, 1
        mov cr0, eax
        jmp dword SEL_GLUE:pm_start

; Reprograms the master interrupt controller for base vector AL, keeping its mask.
program_master_pic:
        mov ah, al
        in al, 21h
        mov bl, al
        mov al, 11h                     ; edge triggered, cascade, ICW4 follows
        out 20h, al
        call io_delay
        mov al, ah
        out 21h, al
        call io_delay
        mov al, 04h                     ; the slave on IRQ 2
        out 21h, al
        call io_delay
        mov al, 01h                     ; 8086 mode, normal end of interrupt
        out 21h, al
        call io_delay
        mov al, bl
        out 21h, al
        ret

io_delay:
        jmp short .next
.next:  ret

; Writes base EAX into the descriptor at DS:DI.
set_base:
        mov [di + 2], ax
        ror eax, 16
        mov [di + 4], al
        mov [di + 7], ah
        ror eax, 16
        ret

; ---- the program's own file ----------------------------------------------------------------
; Opens the file DOS loaded this program from: its path follows the variables of the environment
; block (DOS 3 and later). CF when there is none or it does not open.
open_image:
        push es
        mov es, [psp_segment]
        mov ax, [es:ENVIRONMENT_SEG]
        test ax, ax
        jz .fail
        mov es, ax
        ; The variables end with an empty one; a word count and the path follow.
        xor di, di
.variable:
        cmp di, MOST_ENV_BYTES - 4
        jae .fail
        cmp byte [es:di], 0
        je .variables_end
.in_variable:
        inc di
        cmp di, MOST_ENV_BYTES - 4
        jae .fail
        cmp byte [es:di], 0
        jne .in_variable
        inc di
        jmp .variable
.variables_end:
        cmp word [es:di + 1], 1
        jb .fail
        add di, 3
        cmp byte [es:di], 0
        je .fail
        mov si, di
.in_path:
        cmp di, MOST_ENV_BYTES
        jae .fail
        cmp byte [es:di], 0
        je .open
        inc di
        jmp .in_path
.open:  push ds
        mov dx, si
        mov ax, es
        mov ds, ax
        mov ax, 3D00h                   ; read only
        int 21h
        pop ds
        jc .fail
        mov [image_handle], ax
        pop es
        clc
        ret
.fail:  pop es
        stc
        ret

; To the image's first byte; CF when DOS fails.
seek_image:
        mov ax, 4200h
        mov bx, [image_handle]
        mov cx, IMAGE_OFFSET >> 16
        mov dx, IMAGE_OFFSET & 0FFFFh
        int 21h
        ret

close_image:
        cmp word [image_handle], NO_HANDLE
        je .closed
        mov ah, 3Eh
        mov bx, [image_handle]
        int 21h
        mov word [image_handle], NO_HANDLE
.closed:
        ret

; ---- memory above 1 MB ----------------------------------------------------------------------
; Sets block_base and block_bytes; CF on failure.
get_memory:
        mov ax, 4300h
        int 2Fh
        cmp al, 80h
        jne .raw
        push es
        mov ax, 4310h
        int 2Fh
        mov [xms_entry], bx
        mov [xms_entry + 2], es
        pop es
        mov ah, 00h
        call far [xms_entry]
        cmp ah, 3
        jb .xms2
        mov ah, 88h                     ; XMS 3: sizes in 32 bits
        xor bl, bl
        call far [xms_entry]
        test bl, bl
        jnz .xms2
        test eax, eax
        jz .fail
        cmp eax, MOST_MEMORY_KB
        jbe .size3
        mov eax, MOST_MEMORY_KB
.size3: mov [block_kb], eax
        mov edx, eax
        mov ah, 89h
        call far [xms_entry]
        cmp ax, 1
        jne .fail
        jmp .lock
.xms2:  mov ah, 08h
        call far [xms_entry]
        test ax, ax
        jz .fail
        movzx eax, ax
        mov [block_kb], eax
        mov dx, ax
        mov ah, 09h
        call far [xms_entry]
        cmp ax, 1
        jne .fail
.lock:  mov [xms_handle], dx
        mov byte [memory_kind], 1
        mov ah, 0Ch
        call far [xms_entry]
        cmp ax, 1
        jne .fail
        mov byte [xms_locked], 1
        shl edx, 16
        mov dx, bx
        mov [block_base], edx
        mov eax, [block_kb]
        shl eax, 10
        mov [block_bytes], eax
        mov ah, 05h                     ; A20 on for this program
        call far [xms_entry]
        cmp ax, 1
        jne .fail
        mov byte [xms_a20], 1
        clc
        ret
.raw:   mov ah, 88h
        int 15h
        jc .fail
        movzx eax, ax
        cmp eax, 64 + 1024
        jb .fail
        sub eax, 64                     ; the first 64 KiB above 1 MB may be in use as the HMA
        shl eax, 10
        mov [block_bytes], eax
        mov dword [block_base], 110000h
        mov byte [memory_kind], 2
        call enable_a20
        jc .fail
        clc
        ret
.fail:  stc
        ret

; ZF set when A20 is off: the byte at FFFF:0510 is the one at 0000:0500.
test_a20:
        push ds
        push es
        xor ax, ax
        mov ds, ax
        not ax
        mov es, ax
        mov al, [ds:0500h]
        mov ah, [es:0510h]
        push ax
        mov byte [ds:0500h], 00h
        mov byte [es:0510h], 0FFh
        mov bl, [ds:0500h]
        pop ax
        mov [es:0510h], ah
        mov [ds:0500h], al
        pop es
        pop ds
        cmp bl, 0FFh
        ret

enable_a20:
        call test_a20
        jne .done                       ; it was on: it stays on
        mov ax, 2401h                   ; the BIOS
        int 15h
        call test_a20
        jne .bios
        in al, 92h                      ; the fast gate
        or al, 02h
        and al, 0FEh
        out 92h, al
        mov cx, 1000h
.wait92:
        call test_a20
        jne .port92
        loop .wait92
        call kbc_wait                   ; the keyboard controller's output port
        mov al, 0D1h
        out 64h, al
        call kbc_wait
        mov al, 0DFh
        out 60h, al
        call kbc_wait
        mov cx, 0
.waitkbc:
        call test_a20
        jne .kbc
        loop .waitkbc
        stc
        ret
.bios:  mov byte [a20_method], 1
        jmp .done
.port92:
        mov byte [a20_method], 2
        jmp .done
.kbc:   mov byte [a20_method], 3
.done:  clc
        ret

kbc_wait:
        push cx
        mov cx, 0
.busy:  in al, 64h
        test al, 2
        loopnz .busy
        pop cx
        ret

restore_a20:
        mov al, [a20_method]
        cmp al, 1
        jne .not_bios
        mov ax, 2400h
        int 15h
        ret
.not_bios:
        cmp al, 2
        jne .not_92
        in al, 92h
        and al, 0FCh
        out 92h, al
        ret
.not_92:
        cmp al, 3
        jne .none
        call kbc_wait
        mov al, 0D1h
        out 64h, al
        call kbc_wait
        mov al, 0DDh
        out 60h, al
        call kbc_wait
.none:  ret

; ---- messages -------------------------------------------------------------------------------
; Writes the zero-terminated text at DS:SI to standard error.
print_error:
        mov dx, si
        xor cx, cx
.length:
        lodsb
        test al, al
        jz .write
        inc cx
        jmp .length
.write: mov ah, 40h
        mov bx, 2
        int 21h
        ret

no_486:
        mov si, text_no_486
        jmp refuse
in_v86:
        mov si, text_v86
        jmp refuse
no_fpu:
        mov si, text_no_fpu
        jmp refuse
bad_image:
        mov si, text_bad_image
        jmp refuse
no_file:
        mov si, text_no_file
        jmp refuse
read_failed:
        mov si, text_read_failed
        jmp refuse
no_memory_free:
        call free_memory
no_memory:
        mov si, text_no_memory
refuse: call close_image
        call print_error
        mov ax, 4C01h
        int 21h

free_memory:
        cmp byte [memory_kind], 1
        jne .raw
        cmp byte [xms_a20], 0
        je .unlock
        mov ah, 06h
        call far [xms_entry]
.unlock:
        cmp byte [xms_locked], 0
        je .free
        mov ah, 0Dh
        mov dx, [xms_handle]
        call far [xms_entry]
.free:  mov ah, 0Ah
        mov dx, [xms_handle]
        call far [xms_entry]
        mov byte [memory_kind], 0
        ret
.raw:   cmp byte [memory_kind], 2
        jne .nothing
        call restore_a20
        mov byte [memory_kind], 0
.nothing:
        ret

; ---- real-mode handlers ---------------------------------------------------------------------
; Ctrl-C (from DOS) and Ctrl-Break (from the BIOS): counted for the program, and the
; interrupted call goes on.
int23_handler:
        inc dword [cs:break_count]
        iret

; A critical error (a drive not ready): the call fails and returns its error.
int24_handler:
        mov al, 3
        iret

; ---- the way back to DOS --------------------------------------------------------------------
rm_exit:
        ; The timer at its normal rate, the controller back at vector 8, the vectors as they were.
        mov al, 34h
        out 43h, al
        xor al, al
        out 40h, al
        out 40h, al
        cmp byte [vectors_moved], 0
        je .vectors_kept
        mov al, 08h
        call program_master_pic
        xor ax, ax
        mov es, ax
        mov si, saved_vectors
        mov di, IRQ_BASE * 4
        mov cx, 8
.vector:
        mov eax, [si]
        mov [es:di], eax
        add si, 4
        add di, 4
        loop .vector
        push ds
        pop es
.vectors_kept:
        sti
        cmp byte [break_hooked], 0
        je .break_kept
        push ds
        mov dx, [saved_break_vector]
        mov ds, [saved_break_vector + 2]
        mov ax, 251Bh
        int 21h
        pop ds
.break_kept:
        ; A program that ended with the timer fast could not correct the DOS clock: it is set
        ; from the real-time clock.
        cmp byte [clock_from_rtc], 0
        je .clock_kept
        mov ah, 02h
        int 1Ah
        jc .clock_kept
        mov al, ch
        call from_bcd
        movzx ebx, al
        imul ebx, 3600
        mov al, cl
        call from_bcd
        movzx eax, al
        imul eax, 60
        add ebx, eax
        mov al, dh
        call from_bcd
        movzx eax, al
        add eax, ebx
        mov edx, 1193182                ; ticks = seconds x 1193182 / 65536
        mul edx
        shrd eax, edx, 16
        mov dx, ax
        shr eax, 16
        mov cx, ax
        mov ah, 01h
        int 1Ah
.clock_kept:
        call free_memory
        cmp byte [fault_text], 0
        je .quiet
        mov si, fault_text
        call print_error
.quiet: mov ah, 4Ch
        mov al, [exit_status]
        int 21h

from_bcd:
        push bx
        mov bl, al
        shr al, 4
        mov bh, 10
        mul bh
        and bl, 0Fh
        add al, bl
        pop bx
        ret

; ---- real-mode calls from protected mode ----------------------------------------------------
        bits 32
; Near-called from the 32-bit code below with DS = SEL_GLUED and interrupts disabled; runs
; call_vector's handler in real mode as call_mode says, and returns in protected mode on the
; same stack. MODE_EXIT does not return.
real_int:
        mov [pm_esp], esp
        mov [pm_ss], ss
        jmp SEL_CODE16:.to16
        bits 16
.to16:  mov ax, SEL_DATA16
        mov ds, ax
        mov es, ax
        mov fs, ax
        mov gs, ax
        mov ss, ax
        mov eax, cr0
        and al, 0FEh
        mov cr0, eax
        db 0EAh                         ; jmp far stub_segment:.real
        dw .real
.cs_patch:
        dw 0
.real:  mov ax, cs
        mov ds, ax
        mov ss, ax
        mov sp, rm_stack_top
        lidt [rm_idt_pointer]
        cmp byte [call_mode], MODE_EXIT
        je rm_exit
        xor ax, ax
        mov es, ax
        movzx bx, byte [call_vector]
        shl bx, 2
        mov eax, [es:bx]
        mov [rm_target], eax
        cmp byte [call_mode], MODE_CALL
        jne .reflect
        ; The handler sees the caller's flags, its interrupt flag included, on its stack as INT
        ; would leave them.
        mov ax, [rm_registers + 32]
        and ax, 0CD5h
        or ax, [call_if]
        or ax, 2
        push ax
        mov edi, [rm_registers + 0]
        mov esi, [rm_registers + 4]
        mov ebp, [rm_registers + 8]
        mov ebx, [rm_registers + 16]
        mov edx, [rm_registers + 20]
        mov ecx, [rm_registers + 24]
        mov eax, [rm_registers + 28]
        mov es, [rm_registers + 34]
        mov fs, [rm_registers + 38]
        mov gs, [rm_registers + 40]
        mov ds, [cs:rm_registers + 36]
        call far [cs:rm_target]
        pushf
        cli
        mov [cs:rm_registers + 0], edi
        mov [cs:rm_registers + 4], esi
        mov [cs:rm_registers + 8], ebp
        mov [cs:rm_registers + 16], ebx
        mov [cs:rm_registers + 20], edx
        mov [cs:rm_registers + 24], ecx
        mov [cs:rm_registers + 28], eax
        mov [cs:rm_registers + 34], es
        mov [cs:rm_registers + 36], ds
        mov [cs:rm_registers + 38], fs
        mov [cs:rm_registers + 40], gs
        pop word [cs:rm_registers + 32]
        jmp .back
.reflect:
        pushf
        call far [rm_target]
.back:  cli
        mov ax, cs
        mov ds, ax
        lgdt [gdt_pointer]
        lidt [pm_idt_pointer]
        mov eax, cr0
        or al, 1
        mov cr0, eax
        jmp dword SEL_GLUE:.back32
        bits 32
.back32:
        mov ax, SEL_GLUED
        mov ds, ax
        lss esp, [pm_esp]
        ret

; The program's first instructions after the switch, on the program's stack: the image is read
; to its place through the transfer buffer, and the program starts.
pm_start:
        mov ax, SEL_GLUED
        mov ds, ax
        mov ax, SEL_DATA
        mov ss, ax
        mov esp, [stack_top]
.piece: mov ecx, IMAGE_BYTES
        sub ecx, [image_loaded]
        jz .loaded
        cmp ecx, TRANSFER_BYTES
        jbe .read
        mov ecx, TRANSFER_BYTES
.read:  mov [piece_bytes], ecx
        mov dword [rm_registers + 24], ecx
        mov dword [rm_registers + 28], 3F00h
        mov ax, [transfer_segment]
        mov [rm_registers + 36], ax
        call image_file_call
        mov esi, text_read_failed
        jc load_failed
        movzx ecx, word [rm_registers + 28]
        mov esi, text_bad_image
        cmp ecx, [piece_bytes]
        jne load_failed
        ; Pieces of whole double words: the buffer's size and the image's are multiples of 16.
        push ds
        mov ax, SEL_FLAT
        mov es, ax
        movzx esi, word [transfer_segment]
        shl esi, 4
        mov edi, [image_base]
        add edi, [image_loaded]
        add [image_loaded], ecx
        shr ecx, 2
        mov ds, ax
        rep movsd
        pop ds
        jmp .piece
.loaded:
        mov dword [rm_registers + 28], 3E00h
        call image_file_call
        mov word [image_handle], NO_HANDLE
        ; Its data past the file's end is zeroed.
        mov ax, SEL_FLAT
        mov es, ax
        mov edi, [image_base]
        add edi, IMAGE_BYTES
        mov ecx, [memory_end]
        sub ecx, IMAGE_BYTES
        xor al, al
        rep stosb
        mov ebx, [info_offset]
        ; What the program is told.
        add ebx, [image_base]
        mov eax, [image_base]
        mov [es:ebx + INFO_IMAGE_BASE], eax
        mov dword [es:ebx + INFO_TRANSFER_SIZE], TRANSFER_BYTES
        mov eax, [heap_start]
        mov [es:ebx + INFO_HEAP_START], eax
        mov eax, [heap_end]
        mov [es:ebx + INFO_HEAP_END], eax
        mov eax, [break_address]
        mov [es:ebx + INFO_BREAK_ADDRESS], eax
        mov dword [es:ebx + INFO_GLUE_CALL], glue_call
        mov dword [es:ebx + INFO_GLUE_CALL + 4], SEL_GLUE
        mov dword [es:ebx + INFO_GLUE_EXIT], glue_exit
        mov dword [es:ebx + INFO_GLUE_EXIT + 4], SEL_GLUE
        mov ax, [transfer_segment]
        mov [es:ebx + INFO_TRANSFER_SEG], ax
        mov ax, [psp_segment]
        mov [es:ebx + INFO_PSP_SEG], ax
        mov byte [es:ebx + INFO_TIMER_FAST], 0
        mov eax, [stack_top]
        mov edx, [entry_offset]
        mov cx, SEL_DATA
        mov ss, cx
        mov esp, eax
        mov ds, cx
        mov es, cx
        mov fs, cx
        mov gs, cx
        ; Doubles rounded to 53 bits, to nearest, with every exception masked.
        fninit
        fldcw [cs:fpu_control]
        sti
        push dword SEL_CODE
        push edx
        retf

; INT 21h on the image's file with rm_registers' EAX (and ECX and DS where the function takes
; them), from protected mode with DS = SEL_GLUED; CF as DOS returns it.
image_file_call:
        movzx eax, word [image_handle]
        mov [rm_registers + 16], eax
        mov dword [rm_registers + 20], 0
        mov word [rm_registers + 32], 0
        mov word [call_if], 200h
        mov byte [call_vector], 21h
        mov byte [call_mode], MODE_CALL
        call real_int
        bt word [rm_registers + 32], 0
        ret

; A file that fails the image's load: the machine is put back, and the text at ESI says why.
load_failed:
        call keep_fault_text
        mov byte [exit_status], 1
        mov byte [clock_from_rtc], 0
        mov byte [call_mode], MODE_EXIT
        call real_int

; Far-called by the program's dosInterrupt with EAX = vector and EDX = its register block.
glue_call:
        pushfd
        cli
        push ds
        push es
        pushad
        mov bx, SEL_GLUED
        mov ds, bx
        mov bx, SEL_DATA
        mov es, bx
        mov [call_vector], al
        mov [call_block], edx
        mov eax, [esp + 40]             ; the caller's flags
        and eax, 200h
        mov [call_if], ax
        xor ecx, ecx
.in:    mov al, [es:edx + ecx]
        mov [rm_registers + ecx], al
        inc ecx
        cmp ecx, 50
        jb .in
        mov byte [call_mode], MODE_CALL
        call real_int
        mov bx, SEL_DATA
        mov es, bx
        mov edx, [call_block]
        xor ecx, ecx
.out:   mov al, [rm_registers + ecx]
        mov [es:edx + ecx], al
        inc ecx
        cmp ecx, 50
        jb .out
        popad
        pop es
        pop ds
        popfd
        retf

; Far-jumped to by the program's dosExit with EAX = the status.
glue_exit:
        cli
        mov bx, SEL_GLUED
        mov ds, bx
        mov [exit_status], al
leave_program:
        mov bx, SEL_DATA
        mov es, bx
        mov ebx, [info_offset]
        mov al, [es:ebx + INFO_TIMER_FAST]
        mov [clock_from_rtc], al
        mov byte [call_mode], MODE_EXIT
        call real_int

; Every vector's gate leads here with the vector number and an error code (0 where the
; processor pushes none) on the stack.
vector_common:
        push eax
        mov eax, [esp + 4]
        cmp eax, IRQ_BASE
        jb .fault
        cmp eax, IRQ_BASE + 7
        jbe .master
        cmp eax, SLAVE_BASE
        jb .fault
        cmp eax, SLAVE_BASE + 7
        jbe .reflect
        jmp .fault
.master:
        sub eax, IRQ_BASE - 8
.reflect:
        mov [esp + 4], eax
        pop eax
        pushad
        push ds
        push es
        push fs
        push gs
        mov ax, SEL_GLUED
        mov ds, ax
        mov eax, [esp + 48]
        mov [call_vector], al
        mov byte [call_mode], MODE_REFLECT
        call real_int
        pop gs
        pop fs
        pop es
        pop ds
        popad
        add esp, 8
        iretd
.fault:
        pop eax
        cli
        mov bx, SEL_GLUED
        mov ds, bx
        mov eax, [esp]
        mov edi, fault_number
        mov ecx, 2
        call write_hex
        mov eax, [esp + 8]
        mov edi, fault_address
        mov ecx, 8
        call write_hex
        mov esi, fault_message
        call keep_fault_text
        mov byte [exit_status], FAULT_STATUS
        jmp leave_program

; Copies the zero-terminated text at DS:ESI to fault_text, which the way out prints.
keep_fault_text:
        mov edi, fault_text
.copy:  mov al, [esi]
        mov [edi], al
        inc esi
        inc edi
        test al, al
        jnz .copy
        ret

; Writes the low ECX hexadecimal digits of EAX at DS:EDI.
write_hex:
        add edi, ecx
.digit: dec edi
        mov edx, eax
        and edx, 0Fh
        mov dl, [hex_digits + edx]
        mov [edi], dl
        shr eax, 4
        loop .digit
        ret

; One stub per vector: exceptions 8, 10-14 and 17 come with an error code, the others get a 0.
%assign vector 0
%rep 256
vector_stub_ %+ vector:
%if vector = 8 || (vector >= 10 && vector <= 14) || vector = 17
        push dword vector
%else
        push dword 0
        push dword vector
%endif
        jmp vector_common
%assign vector vector + 1
%endrep

; ---- data -----------------------------------------------------------------------------------
        align 4
vector_stubs:
%assign vector 0
%rep 256
        dw vector_stub_ %+ vector
%assign vector vector + 1
%endrep

        align 8
gdt:    dq 0
        dw 0FFFFh, 0                    ; SEL_CODE
        db 0, 9Ah, 0CFh, 0
        dw 0FFFFh, 0                    ; SEL_DATA
        db 0, 92h, 0CFh, 0
        dw 0FFFFh, 0                    ; SEL_CODE16
        db 0, 9Ah, 00h, 0
        dw 0FFFFh, 0                    ; SEL_DATA16
        db 0, 92h, 00h, 0
        dw 0FFFFh, 0                    ; SEL_FLAT
        db 0, 92h, 0CFh, 0
        dw 0FFFFh, 0                    ; SEL_GLUE
        db 0, 9Ah, 0CFh, 0
        dw 0FFFFh, 0                    ; SEL_GLUED
        db 0, 92h, 0CFh, 0
gdt_end:

gdt_pointer:    dw gdt_end - gdt - 1
                dd 0
pm_idt_pointer: dw 256 * 8 - 1
                dd 0
rm_idt_pointer: dw 3FFh
                dd 0

fpu_control:    dw 027Fh
fpu_probe:      dw 0
hex_digits:     db "0123456789ABCDEF"

text_no_486:    db "tonvex: this program needs a 486 or later processor.", 13, 10, 0
text_no_fpu:    db "tonvex: this program needs a math coprocessor (a 486DX, not a 486SX).", 13, 10, 0
text_v86:       db "tonvex: the processor is in virtual 8086 mode (EMM386, QEMM or Windows); "
                db "start DOS without them to play.", 13, 10, 0
text_no_memory: db "tonvex: not enough memory above 1 MB (the program needs about 2 MB of it).", 13, 10, 0
text_bad_image: db "tonvex: TONVEX.EXE is damaged.", 13, 10, 0
text_no_file:   db "tonvex: cannot open TONVEX.EXE to read the program from it.", 13, 10, 0
text_read_failed: db "tonvex: cannot read the program from TONVEX.EXE.", 13, 10, 0
fault_message:  db "tonvex: the program failed (processor exception "
fault_number:   db "00 at "
fault_address:  db "00000000)", 13, 10, 0

        align 4
psp_segment:        dw 0
stub_segment:       dw 0
transfer_segment:   dw 0
call_if:            dw 0
stub_linear:        dd 0
image_loaded:       dd 0
piece_bytes:        dd 0
image_header:       times IMAGE_HEADER_BYTES db 0
image_base:         dd 0
entry_offset:       dd 0
memory_end:         dd 0
info_offset:        dd 0
block_base:         dd 0
block_bytes:        dd 0
block_kb:           dd 0
heap_start:         dd 0
heap_end:           dd 0
stack_top:          dd 0
break_address:      dd 0
break_count:        dd 0
xms_entry:          dd 0
saved_break_vector: dd 0
xms_handle:         dw 0
image_handle:       dw NO_HANDLE
memory_kind:        db 0        ; 0 none, 1 XMS, 2 raw
xms_locked:         db 0
xms_a20:            db 0
a20_method:         db 0        ; 0 A20 was on, 1 BIOS, 2 port 92h, 3 keyboard controller
vectors_moved:      db 0
break_hooked:       db 0
clock_from_rtc:     db 0
exit_status:        db 0
call_vector:        db 0
call_mode:          db 0
        align 4
call_block:         dd 0
rm_target:          dd 0
pm_esp:             dd 0
pm_ss:              dw 0
        align 4
rm_registers:       times 52 db 0
saved_vectors:      times 8 dd 0
fault_text:         times 100 db 0
        align 8
idt:                times 256 * 8 db 0
        align 16
rm_stack:           times RM_STACK_BYTES db 0
rm_stack_top:
        align 16
load_end:
load_size equ load_end - load_begin

; ---------------------------------------------------------------------------------------------
; The image, after the load module: read by the start-up, not loaded by DOS.
        section image follows=load align=16 vstart=0
image_start:
        incbin IMAGE
        align 16, db 0
image_end:
