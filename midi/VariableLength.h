#pragma once
#include <cstdint>
#include <vector>

// Reads a MIDI variable-length quantity at position and advances position past it. The value
// accumulates in 32 bits (bits shifted out at the top are lost). Never reads past the buffer:
// a quantity cut off by the end of the buffer leaves position at the end and returns false.
bool readVariableLength(const std::vector<uint8_t>& buffer, uint32_t& position, uint32_t& value);
