#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Console.h"
#include "platform/Keyboard.h"
#include "platform/Machine.h"

// A PC that costs as little as a PC can: port writes are counted (OPL3 data writes are the
// register writes), reads return an idle status, each halt is one timer tick of virtual time.
// The console keeps the display in memory, so drawing is measured without a terminal.
struct BenchPlatform {
    // Display text is kept up to this size, then dropped, so that long runs stay in the cache.
    static constexpr size_t DisplayKeepBytes = 64 * 1024;

    uint32_t ticks = 0;
    uint64_t halts = 0;
    uint64_t portWrites = 0;
    uint64_t registerWrites = 0;
    uint64_t consoleCalls = 0;
    int line = 0;
    std::string display;
    Machine machine;
    Console console;
    Keyboard keyboard;

    BenchPlatform()
    {
        display.reserve(DisplayKeepBytes + 1024);
        machine.writePort = [this](uint16_t port, uint8_t) {
            ++portWrites;
            registerWrites += port == 0x221 || port == 0x223;
        };
        machine.readPort = [](uint16_t) { return uint8_t{0}; };
        machine.readMemory32 = [this](uint32_t) { return ticks; };
        machine.writeMemory32 = [this](uint32_t, uint32_t value) { ticks = value; };
        machine.disableInterrupts = [] {};
        machine.enableInterrupts = [] {};
        machine.halt = [this] {
            ++halts;
            ++ticks;
        };
        console.writeOutput = [](std::string_view) {};
        console.flushOutput = [] {};
        console.writeError = [](std::string_view) {};
        console.writeDisplay = [this](std::string_view text) {
            ++consoleCalls;
            if (display.size() > DisplayKeepBytes)
                display.clear();
            display += text;
            for (char c : text)
                line += c == '\n';
        };
        console.flushDisplay = [this] { ++consoleCalls; };
        console.cursorLine = [this] { return line; };
        console.placeCursor = [this](int, int newLine) {
            ++consoleCalls;
            line = newLine;
        };
        console.selectAttribute = [this](int) { ++consoleCalls; };
        console.setCursorVisible = [this](bool) { ++consoleCalls; };
        keyboard.keyWaiting = [] { return false; };
        keyboard.readKey = [] { return uint8_t{0}; };
    }
    BenchPlatform(const BenchPlatform&) = delete;
    BenchPlatform& operator=(const BenchPlatform&) = delete;
};
