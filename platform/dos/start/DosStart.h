#pragma once
// What the DOS start-up gives the 32-bit program: it has switched the processor to flat 32-bit
// protected mode, loaded the program image into memory above 1 MB (or wherever it found room),
// and reflects hardware interrupts to the real-mode handlers of the BIOS and DOS. The program's
// segments all start at `dosImageBase`, so linear address L is at pointer (L - dosImageBase),
// wrapping around 4 GiB: see `dosLinear`.
#include <cstdint>

// The registers of a real-mode call, in the layout DPMI's "simulate real mode interrupt" uses.
struct __attribute__((packed)) DosRegisters {
    uint32_t edi, esi, ebp, reserved, ebx, edx, ecx, eax;
    uint16_t flags, es, ds, fs, gs, ip, cs, sp, ss;
};
static_assert(sizeof(DosRegisters) == 0x32);

constexpr uint16_t DosCarryFlag = 0x0001;
constexpr uint16_t DosZeroFlag = 0x0040;

extern "C" {

// Runs `int vector` in real mode with these registers (es, ds, fs, gs are real-mode segments;
// ip, cs, sp, ss are ignored: the start-up's own real-mode stack is used). The registers and
// flags the handler returns are written back. Interrupts keep the state they had.
void dosInterrupt(uint8_t vector, DosRegisters* registers);

// Puts everything back (interrupt controller, vectors, timer rate if changed through
// dosRestoreTimerOnExit, A20, memory) and ends the program with this exit status.
[[noreturn]] void dosExit(int status);

// Filled in by the start-up before the program's entry runs.
extern uint32_t dosImageBase;        // linear address of the program's address 0
extern uint16_t dosTransferSegment;  // real-mode segment of a buffer below 1 MB for DOS calls
extern uint32_t dosTransferSize;     // its size in bytes (at least 32 KiB)
extern uint8_t* dosHeapStart;        // free memory after the image, for the heap
extern uint8_t* dosHeapEnd;
extern uint16_t dosPspSegment;       // the program segment prefix (command tail at PSP:0x80)
extern volatile uint32_t dosBreakCount;  // Ctrl-C and Ctrl-Break presses that DOS or the BIOS saw

// The program's entry, called by the start-up on its own stack with interrupts enabled; it
// never returns (it ends through dosExit).
[[noreturn]] void dosProgramEntry();
}

// A pointer to linear address `linear` (the first megabyte: BIOS data, video memory, the
// transfer buffer).
template <typename T>
inline T* dosLinear(uint32_t linear)
{
    return reinterpret_cast<T*>(static_cast<uintptr_t>(linear - dosImageBase));
}
