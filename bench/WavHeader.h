#pragma once
// The header of a 16-bit stereo PCM WAV file of a known length, as `tonvex --wav` writes it.
#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr size_t WavHeaderBytes = 44;

inline void putLe(uint8_t* at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline void wavHeader(uint8_t (&header)[WavHeaderBytes], uint32_t rateHz, uint64_t frames)
{
    const uint32_t dataBytes = static_cast<uint32_t>(frames * 4);
    std::memcpy(header, "RIFF\0\0\0\0WAVEfmt ", 16);
    putLe(header + 4, 36 + dataBytes, 4);
    putLe(header + 16, 16, 4);
    putLe(header + 20, 1, 2);  // PCM
    putLe(header + 22, 2, 2);  // stereo
    putLe(header + 24, rateHz, 4);
    putLe(header + 28, rateHz * 4, 4);
    putLe(header + 32, 4, 2);
    putLe(header + 34, 16, 2);
    std::memcpy(header + 36, "data", 4);
    putLe(header + 40, dataBytes, 4);
}
