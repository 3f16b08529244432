#pragma once
#include <cstddef>
#include <cstdint>

// The length of a valid UTF-8 sequence at `bytes` (of `size` > 0 bytes), or 0: overlong forms,
// surrogates and code points past U+10FFFF are not valid.
size_t utf8SequenceLength(const uint8_t* bytes, size_t size);
