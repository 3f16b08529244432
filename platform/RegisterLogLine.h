#pragma once
#include <cstdint>
#include <cstdio>

// A register log's line for one write, "<tick> <register> <value>" (e.g. "1903 0B0 2E"), the same
// on every machine. Returns its length.
inline int formatRegisterLogLine(char (&line)[32], uint32_t tick, uint16_t reg, uint8_t value)
{
    return std::snprintf(line, sizeof line, "%u %03X %02X\n", static_cast<unsigned>(tick),
                         static_cast<unsigned>(reg & 0x1FF), static_cast<unsigned>(value));
}
