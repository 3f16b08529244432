// The DOS start-up's part played on Linux, so that the i486 build of the program (its core and
// runtime exactly as TONVEX.EXE has them) runs here: INT 21h's file functions become Linux system
// calls, the command line becomes a PSP's command tail, and the first megabyte is a small block
// of memory at the addresses the runtime computes from the segments.
#include <cstddef>
#include <cstdint>

#include "platform/dos/start/DosStart.h"

namespace {

struct LowMemory {
    alignas(16) uint8_t psp[256];
    uint8_t environment[256];
    uint8_t transfer[32768];
};
LowMemory low;
alignas(16) uint8_t heap[16 << 20];

constexpr uint32_t TransferLinear = 0x10000;

long systemCall(long number, long a = 0, long b = 0, long c = 0)
{
    long result;
    __asm__ volatile("int $0x80" : "=a"(result) : "a"(number), "b"(a), "c"(b), "d"(c) : "memory");
    return result;
}

constexpr long Exit = 252, Read = 3, Write = 4, Open = 5, Close = 6, Unlink = 10, Seek = 19, Ioctl = 54;
constexpr long TerminalAttributes = 0x5401;  // TCGETS: succeeds on a terminal only
constexpr long ReadWrite = 2, Create = 0100, Truncate = 01000;

// DOS's code for a Linux errno.
uint16_t dosError(long error)
{
    switch (error) {
    case 2: return 0x02;   // ENOENT
    case 20: return 0x03;  // ENOTDIR
    case 24: return 0x04;  // EMFILE
    case 1: case 13: case 21: return 0x05;  // EPERM, EACCES, EISDIR
    case 9: return 0x06;   // EBADF
    case 30: return 0x13;  // EROFS
    default: return 0x1F;  // general failure
    }
}

void serve(DosRegisters& r)
{
    const uint8_t function = static_cast<uint8_t>(r.eax >> 8);
    const uint8_t subfunction = static_cast<uint8_t>(r.eax);
    uint8_t* data = low.transfer + (r.edx & 0xFFFF);
    const long handle = static_cast<long>(r.ebx & 0xFFFF);
    const long count = static_cast<long>(r.ecx & 0xFFFF);
    long result;
    switch (function) {
    case 0x3C: result = systemCall(Open, reinterpret_cast<long>(data), ReadWrite | Create | Truncate, 0644); break;
    case 0x3D: result = systemCall(Open, reinterpret_cast<long>(data), subfunction & 3); break;
    case 0x3E: result = systemCall(Close, handle); break;
    case 0x3F: result = systemCall(Read, handle, reinterpret_cast<long>(data), count); break;
    case 0x40: result = systemCall(Write, handle, reinterpret_cast<long>(data), count); break;
    case 0x41: result = systemCall(Unlink, reinterpret_cast<long>(data)); break;
    case 0x42: {
        const int32_t offset = static_cast<int32_t>((r.ecx & 0xFFFF) << 16 | (r.edx & 0xFFFF));
        result = systemCall(Seek, handle, offset, subfunction);
        if (result >= 0)
            r.edx = static_cast<uint32_t>(result) >> 16;
        break;
    }
    case 0x44: {
        // Device information: a terminal is DOS's console, a character device.
        uint8_t attributes[64];
        result = systemCall(Ioctl, handle, TerminalAttributes, reinterpret_cast<long>(attributes));
        r.edx = result == 0 ? 0x80 : 0;
        result = 0;
        break;
    }
    default: result = -38; break;  // ENOSYS: invalid function
    }
    if (result < 0 && result > -4096) {
        r.flags |= DosCarryFlag;
        r.eax = result == -38 ? 0x01 : dosError(-result);
        return;
    }
    r.flags &= static_cast<uint16_t>(~DosCarryFlag);
    r.eax = (r.eax & 0xFFFF0000u) | (static_cast<uint32_t>(result) & 0xFFFF);
}

} // namespace

extern "C" {

uint32_t dosImageBase;
uint16_t dosTransferSegment;
uint32_t dosTransferSize;
uint8_t* dosHeapStart;
uint8_t* dosHeapEnd;
uint16_t dosPspSegment;
uint32_t dosBreakCountAddress;
volatile uint8_t dosTimerFast;

void dosInterrupt(uint8_t vector, DosRegisters* registers)
{
    if (vector == 0x21 && registers->ds == dosTransferSegment) {
        serve(*registers);
    } else if (vector == 0x21 && (registers->eax >> 8 & 0xFF) != 0x3C && (registers->eax >> 8 & 0xFF) != 0x3D &&
               (registers->eax >> 8 & 0xFF) != 0x41) {
        serve(*registers);  // handle calls carry no buffer
    } else {
        registers->flags |= DosCarryFlag;
        registers->eax = 0x01;
    }
}

void dosExit(int status)
{
    for (;;)
        systemCall(Exit, status);
}

void linuxDosStart(uint32_t* stack)
{
    const uint16_t control = 0x027F;  // what the start-up leaves: 53-bit precision, nearest
    __asm__ volatile("fldcw %0" : : "m"(control));
    const int argc = static_cast<int>(stack[0]);
    char** argv = reinterpret_cast<char**>(stack + 1);

    dosImageBase = TransferLinear - static_cast<uint32_t>(reinterpret_cast<uintptr_t>(low.transfer));
    dosTransferSegment = TransferLinear >> 4;
    dosTransferSize = sizeof low.transfer;
    dosPspSegment = static_cast<uint16_t>((TransferLinear - offsetof(LowMemory, transfer)) >> 4);
    const uint16_t environmentSegment = static_cast<uint16_t>(
        (TransferLinear - offsetof(LowMemory, transfer) + offsetof(LowMemory, environment)) >> 4);
    dosHeapStart = heap;
    dosHeapEnd = heap + sizeof heap;
    static uint32_t breaks = 0;
    dosBreakCountAddress = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&breaks)) + dosImageBase;

    // The arguments as COMMAND.COM passes them: one blank before each, at most 127 characters.
    size_t length = 0;
    for (int i = 1; i < argc; ++i) {
        if (length < 127)
            low.psp[0x81 + length++] = ' ';
        for (const char* c = argv[i]; *c != 0 && length < 127; ++c)
            low.psp[0x81 + length++] = static_cast<uint8_t>(*c);
    }
    low.psp[0x80] = static_cast<uint8_t>(length);
    low.psp[0x81 + length] = '\r';
    low.psp[0x2C] = static_cast<uint8_t>(environmentSegment);
    low.psp[0x2D] = static_cast<uint8_t>(environmentSegment >> 8);
    const char environment[] = "PATH=C:\\\0\0\1\0C:\\TONVEX.EXE";
    for (size_t i = 0; i < sizeof environment; ++i)
        low.environment[i] = static_cast<uint8_t>(environment[i]);
    dosProgramEntry();
}

} // extern "C"

// Linux starts the program with argc at the stack pointer.
__asm__(".globl _start\n"
        "_start:\n"
        "  xorl %ebp, %ebp\n"
        "  movl %esp, %eax\n"
        "  andl $-16, %esp\n"
        "  subl $12, %esp\n"
        "  pushl %eax\n"
        "  call linuxDosStart\n"
        "  hlt\n");
