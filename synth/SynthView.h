#pragma once
#include <cstdint>
#include <string>

#include "display/ScreenLog.h"
#include "platform/Console.h"
#include "tonvex/tonvex.h"

// What the status line tells.
struct SynthStatus {
    int bank = 0;
    const tonvex_banks* banks = nullptr;  // whose bank names it tells; null: the built-in ones
    std::string input;
    std::string output;
    double latencyMs = 0.0;
    uint32_t stalls = 0;
    uint32_t lost = 0;       // messages or captures that did not fit
    std::string notice;      // a refused key, for a while
};

// The status line, at most a screen row wide.
std::string synthStatusLine(const SynthStatus& status);

// The synth's screen on a terminal: the status line above the player's log and note view, drawn
// cell by cell where they changed, as the player draws its own.
struct SynthView {
    explicit SynthView(Console& console) : log(console) {}

    // `chars` and `attributes`: the library's screen, rows of GridColumns.
    void draw(const std::string& status, const char* chars, const uint8_t* attributes);
    void finish() { log.parkCursor(); }

    ScreenLog log;
};
