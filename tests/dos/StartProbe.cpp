// PROBE.EXE: the start-up alone, under a program that only uses what it gives: DOS calls in real
// mode, the BIOS counter through the mapping of the first megabyte while it halts at two timer
// rates, its memory above 1 MB and the conventional memory it leaves free, and with the argument F a division by zero while the timer runs fast, which
// must end in one line with the DOS clock right.
#include <cstdint>

#include "platform/dos/start/DosStart.h"

namespace {

void print(const char* text)
{
    uint32_t length = 0;
    char* buffer = dosLinear<char>(static_cast<uint32_t>(dosTransferSegment) << 4);
    while (text[length]) {
        buffer[length] = text[length];
        ++length;
    }
    DosRegisters registers{};
    registers.eax = 0x4000;
    registers.ebx = 1;
    registers.ecx = length;
    registers.ds = dosTransferSegment;
    dosInterrupt(0x21, &registers);
}

void printNumber(const char* label, uint32_t value)
{
    char text[12];
    int i = 11;
    text[i] = 0;
    do {
        text[--i] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    print(label);
    print(text + i);
    print("\r\n");
}

void setTimerDivisor(uint16_t divisor)
{
    asm volatile("cli");
    asm volatile("outb %b0, %w1" : : "a"(uint8_t{0x34}), "Nd"(uint16_t{0x43}));
    asm volatile("outb %b0, %w1" : : "a"(static_cast<uint8_t>(divisor)), "Nd"(uint16_t{0x40}));
    asm volatile("outb %b0, %w1" : : "a"(static_cast<uint8_t>(divisor >> 8)), "Nd"(uint16_t{0x40}));
    asm volatile("sti");
}

// BIOS ticks over `halts` halts, and the halts' length in the real-time clock's seconds.
uint32_t ticksOver(int halts)
{
    volatile uint32_t* ticks = dosLinear<volatile uint32_t>(0x46C);
    const uint32_t start = *ticks;
    for (int i = 0; i < halts; ++i)
        asm volatile("sti; hlt");
    return *ticks - start;
}

} // namespace

extern "C" [[noreturn]] void dosProgramEntry()
{
    print("protected mode\r\n");
    printNumber("ticks in 36 halts at 18.2 Hz: ", ticksOver(36));
    setTimerDivisor(627);
    dosTimerFast = 1;
    printNumber("ticks in 3806 halts at 1903 Hz: ", ticksOver(3806));
    setTimerDivisor(0);
    dosTimerFast = 0;
    printNumber("heap bytes: ", static_cast<uint32_t>(dosHeapEnd - dosHeapStart));
    // DOS's largest free block: an allocation of 1 MB fails and says how much it could have had.
    DosRegisters request{};
    request.eax = 0x4800;
    request.ebx = 0xFFFF;
    dosInterrupt(0x21, &request);
    printNumber("largest free block below 1 MB: ", (request.ebx & 0xFFFF) * 16);
    const char* tail = dosLinear<const char>((static_cast<uint32_t>(dosPspSegment) << 4) + 0x81);
    if (tail[0] == ' ' && tail[1] == 'F') {
        // Two seconds at the fast rate put the DOS clock some 200 s ahead, for the start-up to correct.
        setTimerDivisor(627);
        dosTimerFast = 1;
        ticksOver(3806);
        volatile int zero = 0;
        volatile int quotient = 5 / zero;
        (void)quotient;
    }
    dosExit(7);
}
