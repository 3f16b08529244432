#include "midi/VariableLength.h"

bool readVariableLength(const std::vector<uint8_t>& buffer, uint32_t& position, uint32_t& value)
{
    value = 0;
    while (position < buffer.size()) {
        const uint8_t byte = buffer[position++];
        // Unsigned: the groups shifted out at the top of an over-long quantity are simply lost.
        value = (value << 7) | (byte & 0x7Fu);
        if ((byte & 0x80) == 0)
            return true;
    }
    return false;
}
