#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "display/TextScreen.h"

// The screen handed from the rendering thread to one reading thread without either waiting: three
// copies, one being written, one being read and one in between that the two swap for.
struct ScreenExchange {
    struct Copy {
        char chars[GridRows][GridColumns];
        uint8_t attributes[GridRows][GridColumns];
    };

    static constexpr uint8_t Fresh = 4;  // set on the middle index when it holds a newer copy

    ScreenExchange()
    {
        for (Copy& copy : copies) {
            std::memset(copy.chars, ' ', sizeof copy.chars);
            std::memset(copy.attributes, 7, sizeof copy.attributes);
        }
    }

    // The renderer's side.
    void publish(const TextScreen& screen)
    {
        Copy& copy = copies[writing];
        std::memcpy(copy.chars, screen.chars, sizeof copy.chars);
        std::memcpy(copy.attributes, screen.attributes, sizeof copy.attributes);
        writing = middle.exchange(static_cast<uint8_t>(writing | Fresh), std::memory_order_acq_rel) & 3;
    }

    // The reader's side: the newest copy published.
    const Copy& latest()
    {
        if (middle.load(std::memory_order_relaxed) & Fresh)
            reading = middle.exchange(reading, std::memory_order_acq_rel) & 3;
        return copies[reading];
    }

    std::array<Copy, 3> copies;
    uint8_t writing = 0;
    std::atomic<uint8_t> middle{1};
    uint8_t reading = 2;
};
