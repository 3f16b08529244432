#include "platform/dos/runtime/CommandLine.h"

#include <cstring>

namespace dosrt {

namespace {

constexpr size_t TailLength = 0x80;  // the tail's length byte; its text follows, ending with CR
constexpr size_t LongestTail = 127;

// The path after the block's variables: "NAME=value\0" ... "\0", a word count, then the path.
// Nothing when the block ends too soon or the path is empty or longer than the capacity.
size_t programPath(const uint8_t* environment, size_t size, const char*& path)
{
    size_t at = 0;
    while (at < size && environment[at] != 0) {
        while (at < size && environment[at] != 0)
            ++at;
        ++at;
    }
    at += 1 + 2;  // the empty string's zero, then the word count
    if (at >= size)
        return 0;
    size_t length = 0;
    while (at + length < size && environment[at + length] != 0)
        ++length;
    if (at + length >= size || length == 0 || length >= CommandLine::PathCapacity)
        return 0;
    path = reinterpret_cast<const char*>(environment + at);
    return length;
}

bool isBlank(uint8_t c) { return c == ' ' || c == '\t'; }

} // namespace

void CommandLine::build(const uint8_t* psp, const uint8_t* environment, size_t environmentSize)
{
    count = 0;
    char* out = text;
    const char* path = "TONVEX";
    size_t pathLength = environment ? programPath(environment, environmentSize, path) : 0;
    if (pathLength == 0) {
        path = "TONVEX";
        pathLength = 6;
    }
    std::memcpy(out, path, pathLength);
    arguments[count++] = out;
    out += pathLength;
    *out++ = 0;

    size_t length = psp[TailLength];
    if (length > LongestTail)
        length = LongestTail;
    const uint8_t* tail = psp + TailLength + 1;
    for (size_t i = 0; i < length && tail[i] != '\r';) {
        if (isBlank(tail[i])) {
            ++i;
            continue;
        }
        arguments[count++] = out;
        while (i < length && tail[i] != '\r' && !isBlank(tail[i]))
            *out++ = static_cast<char>(tail[i++]);
        *out++ = 0;
    }
    arguments[count] = nullptr;
}

} // namespace dosrt
