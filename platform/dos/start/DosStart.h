#pragma once
// What the DOS start-up gives the 32-bit program: it has switched the processor to flat 32-bit
// protected mode, read the program image from its file into memory above 1 MB,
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

// Puts everything back (the timer at its normal rate, the interrupt controller, the vectors,
// A20, the memory above 1 MB) and ends the program with this exit status. While `dosTimerFast`
// is set, the DOS clock is also set again from the real-time clock, since the program did not
// get to correct it.
[[noreturn]] void dosExit(int status);

// Filled in by the start-up before the program's entry runs.
extern uint32_t dosImageBase;        // linear address of the program's address 0
extern uint16_t dosTransferSegment;  // real-mode segment of a buffer below 1 MB for DOS calls
extern uint32_t dosTransferSize;     // its size in bytes (at least 16 KiB)
extern uint8_t* dosHeapStart;        // free memory after the image, for the heap
extern uint8_t* dosHeapEnd;
extern uint16_t dosPspSegment;       // the program segment prefix (command tail at PSP:0x80)
extern uint32_t dosBreakCountAddress;  // linear address of the count of Ctrl-C and Ctrl-Break
                                       // presses that DOS saw (its handler runs in real mode)
extern volatile uint8_t dosTimerFast;  // set by the program while it runs the timer fast

// The program's entry, called by the start-up on its own stack with interrupts enabled; it
// never returns (it ends through dosExit).
[[noreturn]] void dosProgramEntry();
}

// Ctrl-C and Ctrl-Break presses so far.
inline uint32_t dosBreakCount();

// A pointer to linear address `linear` (the first megabyte: BIOS data, video memory, the
// transfer buffer).
template <typename T>
inline T* dosLinear(uint32_t linear)
{
    return reinterpret_cast<T*>(static_cast<uintptr_t>(linear - dosImageBase));
}

inline uint32_t dosBreakCount()
{
    return *dosLinear<volatile uint32_t>(dosBreakCountAddress);
}
