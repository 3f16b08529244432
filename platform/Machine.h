#pragma once
#include <cstdint>
#include <functional>

// The PC as the player sees it: I/O ports, the first megabyte of memory (for the BIOS
// data area), the interrupt flag and halting until the next interrupt. The host supplies one
// implementation; tests supply doubles.
struct Machine {
    std::function<void(uint16_t port, uint8_t value)> writePort;
    std::function<uint8_t(uint16_t port)> readPort;
    std::function<uint32_t(uint32_t linearAddress)> readMemory32;
    std::function<void(uint32_t linearAddress, uint32_t value)> writeMemory32;
    std::function<void()> disableInterrupts;
    std::function<void()> enableInterrupts;
    std::function<void()> halt;
    // A real OPL3 behind ports 0x220-0x223 needs time after each index and data write, which the
    // chip's writer spends in status reads; an emulator or a recorder there needs none.
    bool oplNeedsWriteDelays = true;
    // Where no real chip is behind the ports, a backend may take each register write (9-bit
    // register, value) whole: one call instead of the index and data port writes.
    std::function<void(uint16_t reg, uint8_t value)> writeOplRegister;
    // Only an emulator (or nothing) hears the register writes: no real chip, no capture, no
    // caller's callback. A write that repeats a register's value and leaves an emulated chip as it
    // was may then be left out.
    bool oplRepeatsUnheard = false;
};
