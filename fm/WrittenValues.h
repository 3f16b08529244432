#pragma once
#include <array>
#include <cstdint>

// The value last written to each of the 512 registers, to tell a write that repeats it. Only the
// operator registers (0x20-0x35, 0x40-0x55, 0x60-0x75, 0x80-0x95, 0xE0-0xF5) and the channel
// registers (0xA0-0xA8, 0xB0-0xB8, 0xC0-0xC8) of both sets can repeat: in both emulator cores
// such a write again leaves the chip as it is (no key-on retrigger, every derived value a function
// of the registers). Every other register (test, timers, note select, rhythm, 4-op, OPL3 mode)
// never repeats, and writing it forgets every value, since it changes how the others act.
struct WrittenValues {
    WrittenValues() { forget(); }

    // Records the write; true when the register already held the value.
    bool repeats(uint16_t reg, uint8_t value)
    {
        uint16_t& held = values[reg & 0x1FF];
        if (held == value)
            return true;
        if (held == Never) {
            forget();
            return false;
        }
        held = value;
        return false;
    }

    void forget()
    {
        for (uint16_t reg = 0; reg < values.size(); ++reg)
            values[reg] = canRepeat(reg) ? Unknown : Never;
    }

    static constexpr bool canRepeat(uint16_t reg)
    {
        const uint16_t low = reg & 0xFF;
        const uint16_t family = low & 0xE0;
        if (family == 0x20 || family == 0x40 || family == 0x60 || family == 0x80 || family == 0xE0)
            return (low & 0x1F) <= 0x15;
        const uint16_t group = low & 0xF0;
        return (group == 0xA0 || group == 0xB0 || group == 0xC0) && (low & 0x0F) <= 8;
    }

private:
    // Outside any byte: a value not yet known, and a register that never repeats.
    static constexpr uint16_t Unknown = 0x100;
    static constexpr uint16_t Never = 0x200;
    std::array<uint16_t, 512> values{};
};
