#pragma once
#include <cstdint>
#include <vector>

#include "display/ScreenLog.h"
#include "player/LoopFlags.h"
#include "fm/OplChip.h"

constexpr uint32_t TesterLevel = 61;
extern const char testerNoteKeys[30];  // "zsxdcvgbhnjmq2w3er5t6y7ui9o0p": semitones above 38

// The instrument tester: lists every instrument the 52 banks give a slot and plays notes on one.
struct InstrumentTester {
    InstrumentTester(OplChip& chip, ScreenLog& screenLog, LoopFlags& flags)
        : chip(chip), screenLog(screenLog), flags(flags)
    {
    }

    uint32_t selectedSlot = 0;
    uint32_t selectedIndex = 0;
    std::vector<uint32_t> instrumentList;
    OplChip& chip;

    void handleTesterKey(uint32_t key);
    void rebuildList();
    void redrawList();
    void playTestNote(uint32_t keyPosition);

    ScreenLog& screenLog;  // setColour, and the console whose standard output the lists go to
    LoopFlags& flags;
};
