/*
 * Finds a variable by walking the block's strings from the front, reading no byte at or beyond
 * `size`.
 */
#include "platform/dos/runtime/Environment.h"

#include <cstring>

namespace dosrt {

const char* environmentValue(const uint8_t* block, size_t size, const char* name)
{
    if (!block || !name || *name == '\0' || std::strchr(name, '='))
        return nullptr;
    const size_t nameLength = std::strlen(name);
    size_t at = 0;
    while (at < size && block[at] != 0) {
        const size_t start = at;
        while (at < size && block[at] != 0)
            ++at;
        if (at == size)
            return nullptr;  // a variable the block cuts off
        // The length test keeps both reads inside this string: for PATH, "PATH=C" matches, while
        // "PATHS=C" fails because its fifth character is S.
        if (at - start > nameLength && block[start + nameLength] == '=' &&
            std::memcmp(block + start, name, nameLength) == 0)
            return reinterpret_cast<const char*>(block + start + nameLength + 1);
        ++at;
    }
    return nullptr;
}

} // namespace dosrt
