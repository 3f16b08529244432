#pragma once
#include <cstdint>

// Written during start-up only, read by everything after it.
struct StartupSettings {
    uint32_t selectedBank = 0;
    bool testerMode = false;
    uint32_t cardCount = 1;
    uint32_t fourOpChannelCount = 0;
};
