#pragma once
#include <cstdint>
#include <functional>

// The keyboard as a DOS console read gives it: single byte codes, an extended key (an arrow)
// as 0 followed by its scan code.
struct Keyboard {
    std::function<bool()> keyWaiting;
    std::function<uint8_t()> readKey;
};
