#pragma once
#include <cstdint>

// The processor's own port and interrupt-flag instructions: the program runs at privilege 0.
inline void outPort(uint16_t port, uint8_t value)
{
    asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port));
}

inline uint8_t inPort(uint16_t port)
{
    uint8_t value;
    asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port));
    return value;
}

inline void disableInterrupts()
{
    asm volatile("cli" : : : "memory");
}

inline void enableInterrupts()
{
    asm volatile("sti" : : : "memory");
}

// Until the next interrupt; STI's one-instruction delay keeps an interrupt from slipping in
// between, where it would leave HLT waiting for the one after.
inline void haltUntilInterrupt()
{
    asm volatile("sti\n\thlt" : : : "memory");
}
