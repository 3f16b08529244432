; The program's side of the start-up: the header at the image's first byte that the start-up
; reads, the values it fills in for the program, and the calls into the start-up's code, which
; lives below 1 MB and runs in segments of its own.
        bits 32

        extern dosProgramEntry
        extern __image_memory_end

        section .note.GNU-stack noalloc noexec nowrite progbits
        section .header progbits alloc exec
        global image_header
image_header:
        db "TVX1"
        dd _start                   ; where the program begins
        dd __image_memory_end       ; the image with its zeroed data
        dd start_info               ; what the start-up fills in

        section .text
        global _start
_start:
        and esp, -16
        call dosProgramEntry
.stopped:
        hlt
        jmp .stopped

; void dosInterrupt(uint8_t vector, DosRegisters* registers)
        global dosInterrupt
dosInterrupt:
        mov eax, [esp + 4]
        mov edx, [esp + 8]
        push ebx
        push esi
        push edi
        push ebp
        call far [glue_call]
        pop ebp
        pop edi
        pop esi
        pop ebx
        ret

; [[noreturn]] void dosExit(int status)
        global dosExit
dosExit:
        mov eax, [esp + 4]
        jmp far [glue_exit]

        section .data
        align 4
; The start-up writes these fields by their offsets: keep the order.
start_info:
        global dosImageBase, dosTransferSize, dosHeapStart, dosHeapEnd, dosBreakCountAddress
        global dosTransferSegment, dosPspSegment, dosTimerFast
dosImageBase:           dd 0        ; +0
dosTransferSize:        dd 0        ; +4
dosHeapStart:           dd 0        ; +8
dosHeapEnd:             dd 0        ; +12
dosBreakCountAddress:   dd 0        ; +16
glue_call:              dd 0, 0     ; +20: offset and selector of the start-up's call routine
glue_exit:              dd 0, 0     ; +28: and of its exit
dosTransferSegment:     dw 0        ; +36
dosPspSegment:          dw 0        ; +38
dosTimerFast:           db 0        ; +40
