/*
 * Turns BIOS keystrokes and DOS's count of breaks into single bytes, handed out through two
 * callbacks that share the same state. The next byte is looked for in a fixed order: the second
 * half of an extended key, then a break not yet reported, then the BIOS buffer. That order keeps a
 * break from splitting an extended key's pair of bytes.
 */
#include "platform/dos/DosKeyboard.h"

#include "platform/dos/start/DosStart.h"

namespace {

constexpr uint8_t CtrlC = 3;
constexpr uint8_t ExtendedPrefix = 0xE0;

// INT 16h function 1: the waiting key without taking it, or -1.
int peekBiosKey()
{
    DosRegisters registers{};
    registers.eax = 0x0100;
    dosInterrupt(0x16, &registers);
    if (registers.flags & DosZeroFlag)
        return -1;
    return static_cast<int>(registers.eax & 0xFFFF);
}

uint16_t takeBiosKey()
{
    DosRegisters registers{};
    registers.eax = 0x0000;
    dosInterrupt(0x16, &registers);
    return static_cast<uint16_t>(registers.eax & 0xFFFF);
}

} // namespace

DosKeyboard::DosKeyboard() : breaksTaken(dosBreakCount())
{
    // The callbacks hold this object's address, so it must stay where it was built.
    keyboard.keyWaiting = [this] { return keyWaiting(); };
    keyboard.readKey = [this] { return readKey(); };
}

bool DosKeyboard::keyWaiting()
{
    if (pendingScanCode >= 0 || dosBreakCount() != breaksTaken)
        return true;
    for (;;) {
        const int key = peekBiosKey();
        if (key < 0)
            return false;
        // Ctrl-Break leaves a key of 0 behind; DOS has already counted the break.
        if (key != 0)
            return true;
        takeBiosKey();
    }
}

uint8_t DosKeyboard::readKey()
{
    if (pendingScanCode >= 0) {
        const uint8_t scanCode = static_cast<uint8_t>(pendingScanCode);
        pendingScanCode = -1;
        return scanCode;
    }
    if (dosBreakCount() != breaksTaken) {
        // One break per call: if DOS counted two since the last read, two reads in a row return 3.
        ++breaksTaken;
        return CtrlC;
    }
    // BIOS function 0 waits for a key, so a caller that must not block asks keyWaiting first.
    uint16_t key = takeBiosKey();
    while (key == 0)
        key = takeBiosKey();
    const uint8_t code = static_cast<uint8_t>(key & 0xFF);
    const uint8_t scanCode = static_cast<uint8_t>(key >> 8);
    // The up arrow comes as 0x4800 or 0x48E0 and is read as 0, then 0x48. With scan code 0, 0xE0
    // is an ordinary character and is returned as it is.
    if ((code == 0 || code == ExtendedPrefix) && scanCode != 0) {
        pendingScanCode = scanCode;
        return 0;
    }
    return code;
}
