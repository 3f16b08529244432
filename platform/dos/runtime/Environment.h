#pragma once
#include <cstddef>
#include <cstdint>

namespace dosrt {

// getenv over a DOS environment block ("NAME=value\0" ... "\0", then the program's path): the
// value of `name`, or null when the block has no such variable or ends before its value does.
// Names compare as written; DOS's SET stores them in upper case.
const char* environmentValue(const uint8_t* block, size_t size, const char* name);

} // namespace dosrt
