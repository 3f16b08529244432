#pragma once
#include <cstddef>
#include <cstdint>

namespace dosrt {

// main's argc and argv on DOS: the program's path from the end of its environment block (or
// "TONVEX" where the block has none), then the command tail's words, split on blanks as DOS does.
struct CommandLine {
    static constexpr int MaxArguments = 64;  // a tail of 127 characters holds at most 64 words
    static constexpr size_t PathCapacity = 128;

    char text[PathCapacity + 128] = {};  // every argument, each ending with a zero
    char* arguments[MaxArguments + 2] = {};  // argv, ending with a null pointer
    int count = 0;

    // `psp` is the program segment prefix's 256 bytes; `environment` the block's readable bytes.
    void build(const uint8_t* psp, const uint8_t* environment, size_t environmentSize);
};

} // namespace dosrt
