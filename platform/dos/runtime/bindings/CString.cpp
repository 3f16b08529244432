// The string and memory functions. Built with -fno-tree-loop-distribute-patterns, so that the
// compiler does not turn their loops back into calls to themselves.
#include <cstddef>
#include <cstdint>

#include "platform/dos/runtime/ErrorTexts.h"

extern "C" {

// Raw memory and string loops that work in place on the caller's buffers, which must be large
// enough and, for strings, end in a zero byte. memcpy and memset go a 32-bit word at a time once
// the pointer is aligned, then finish byte by byte. Some functions rest on others: memmove hands
// its forward copies to memcpy and so needs it to run upward, strcat ends in strcpy, and strstr
// compares through strncmp. Ordering is by unsigned bytes, so 0x80 sorts after 0x7F. Only strerror
// keeps state between calls.
void* memcpy(void* destination, const void* source, size_t size)
{
    auto* to = static_cast<uint8_t*>(destination);
    const auto* from = static_cast<const uint8_t*>(source);
    // Whole words where both sides share an alignment.
    if (((reinterpret_cast<uintptr_t>(to) ^ reinterpret_cast<uintptr_t>(from)) & 3) == 0) {
        // Both pointers have equal low bits here, so at most three single bytes bring them to a
        // 4-byte boundary together.
        while (size > 0 && (reinterpret_cast<uintptr_t>(to) & 3) != 0) {
            *to++ = *from++;
            --size;
        }
        for (; size >= 4; size -= 4, to += 4, from += 4)
            *reinterpret_cast<uint32_t*>(to) = *reinterpret_cast<const uint32_t*>(from);
    }
    // Copies the last zero to three bytes, or the whole block when the alignments differ.
    while (size-- > 0)
        *to++ = *from++;
    return destination;
}

void* memmove(void* destination, const void* source, size_t size)
{
    auto* to = static_cast<uint8_t*>(destination);
    const auto* from = static_cast<const uint8_t*>(source);
    // An upward copy also works with the destination overlapping below the source: memcpy uses
    // words only when the distance is a multiple of 4, so no write reaches source bytes still
    // unread.
    if (to <= from || to >= from + size)
        return memcpy(destination, source, size);
    // Runs downward because the destination starts inside the source: moving 4 bytes from offset 0
    // to 2, an upward loop would overwrite byte 2 before reading it.
    while (size-- > 0)
        to[size] = from[size];
    return destination;
}

void* memset(void* destination, int value, size_t size)
{
    auto* to = static_cast<uint8_t*>(destination);
    const uint8_t byte = static_cast<uint8_t>(value);
    while (size > 0 && (reinterpret_cast<uintptr_t>(to) & 3) != 0) {
        *to++ = byte;
        --size;
    }
    // Repeats the byte in all four positions: 0xAB gives 0xABABABAB.
    const uint32_t word = byte * 0x01010101u;
    for (; size >= 4; size -= 4, to += 4)
        *reinterpret_cast<uint32_t*>(to) = word;
    while (size-- > 0)
        *to++ = byte;
    return destination;
}

int memcmp(const void* left, const void* right, size_t size)
{
    const auto* a = static_cast<const uint8_t*>(left);
    const auto* b = static_cast<const uint8_t*>(right);
    for (size_t i = 0; i < size; ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

void* memchr(const void* data, int value, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] == static_cast<uint8_t>(value))
            return const_cast<uint8_t*>(bytes + i);
    return nullptr;
}

size_t strlen(const char* text)
{
    size_t length = 0;
    while (text[length] != 0)
        ++length;
    return length;
}

size_t strnlen(const char* text, size_t limit)
{
    size_t length = 0;
    // The limit is tested first, so text[limit] is never read.
    while (length < limit && text[length] != 0)
        ++length;
    return length;
}

int strcmp(const char* left, const char* right)
{
    const auto* a = reinterpret_cast<const uint8_t*>(left);
    const auto* b = reinterpret_cast<const uint8_t*>(right);
    // If the right string ends first, its zero differs from *a and stops the loop too.
    while (*a != 0 && *a == *b)
        ++a, ++b;
    return *a < *b ? -1 : *a > *b ? 1 : 0;
}

int strncmp(const char* left, const char* right, size_t size)
{
    const auto* a = reinterpret_cast<const uint8_t*>(left);
    const auto* b = reinterpret_cast<const uint8_t*>(right);
    for (size_t i = 0; i < size; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
        if (a[i] == 0)
            break;
    }
    return 0;
}

char* strcpy(char* destination, const char* source)
{
    char* to = destination;
    while ((*to++ = *source++) != 0) {
    }
    return destination;
}

char* strncpy(char* destination, const char* source, size_t size)
{
    size_t i = 0;
    for (; i < size && source[i] != 0; ++i)
        destination[i] = source[i];
    // Pads with zeros up to size; a source of size characters or more leaves no terminator.
    for (; i < size; ++i)
        destination[i] = 0;
    return destination;
}

char* strcat(char* destination, const char* source)
{
    strcpy(destination + strlen(destination), source);
    return destination;
}

char* strncat(char* destination, const char* source, size_t size)
{
    char* to = destination + strlen(destination);
    size_t i = 0;
    for (; i < size && source[i] != 0; ++i)
        to[i] = source[i];
    // The terminator comes on top of size, so the destination needs room for size + 1 bytes after
    // its old text.
    to[i] = 0;
    return destination;
}

char* strchr(const char* text, int value)
{
    for (;; ++text) {
        // Tested before the end check, so that searching for 0 finds the terminator.
        if (*text == static_cast<char>(value))
            return const_cast<char*>(text);
        if (*text == 0)
            return nullptr;
    }
}

char* strrchr(const char* text, int value)
{
    const char* found = nullptr;
    for (;; ++text) {
        if (*text == static_cast<char>(value))
            found = text;
        if (*text == 0)
            return const_cast<char*>(found);
    }
}

char* strstr(const char* text, const char* word)
{
    const size_t length = strlen(word);
    // The length test lets an empty word match at once, even in an empty text.
    for (; *text != 0 || length == 0; ++text) {
        if (strncmp(text, word, length) == 0)
            return const_cast<char*>(text);
        if (*text == 0)
            break;
    }
    return nullptr;
}

char* strerror(int error)
{
    // Static, so that a message built here outlives the call; a later call may overwrite it.
    static char unknown[32];
    return const_cast<char*>(dosrt::errorText(error, unknown));
}

} // extern "C"
