#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>

// Turns the bytes a terminal sends for key presses into the codes a DOS console read gives:
// plain bytes as they are, an arrow key as 0 followed by its PC scan code. Control sequences
// (Esc [ ... and Esc O x) that are not arrows are dropped whole.
struct TerminalKeyDecoder {
    static constexpr uint8_t ScanUp = 0x48;
    static constexpr uint8_t ScanDown = 0x50;
    static constexpr uint8_t ScanRight = 0x4D;
    static constexpr uint8_t ScanLeft = 0x4B;

    std::deque<uint8_t> codes;  // decoded, waiting to be read

    void feed(const uint8_t* bytes, size_t count);
    // No further byte is available now: an Esc still waiting for its sequence was a lone Esc.
    void inputPaused();
    // An Esc has arrived and nothing after it yet.
    bool awaitingAfterEscape() const { return state == State::Escape; }

private:
    enum class State { Ground, Escape, ControlSequence, SingleShift };
    State state = State::Ground;

    void groundByte(uint8_t byte);
    void arrowOrNothing(uint8_t finalByte);
};
