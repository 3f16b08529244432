#pragma once
#include <cstdint>

// How many data bytes follow a channel message's status: one for program change and channel
// pressure, two for the others; none for a system status.
inline uint32_t channelDataBytes(uint8_t status)
{
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
        return 1;
    case 0x80:
    case 0x90:
    case 0xA0:
    case 0xB0:
    case 0xE0:
        return 2;
    default:
        return 0;
    }
}
