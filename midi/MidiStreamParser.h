#pragma once
#include <cstddef>
#include <cstdint>

// A complete message taken from a live MIDI byte stream.
struct LiveMessage {
    enum class Kind : uint8_t { Channel, SysEx, GmReset };
    Kind kind = Kind::Channel;
    uint8_t status = 0;  // a channel status, or 0xF0
    uint8_t first = 0;
    uint8_t second = 0;
    uint32_t sysExLength = 0;  // bytes after the F0, the closing F7 included
};

// System exclusive messages this long or longer (counted after the F0, the F7 included) are
// dropped whole, as a receiver without room for them does.
constexpr uint32_t LongestSysExBytes = 65536;

// Turns a MIDI byte stream into complete messages as a MIDI receiver does: running status,
// system exclusive from F0 to F7, real-time bytes (F8-FF) anywhere without effect on what they
// interrupt, a message split across calls kept until it is complete. Bytes that make no message
// (data without a status, a message cut short by a new status, system common messages, an
// unterminated or overlong exclusive) are dropped.
struct MidiStreamParser {
    uint8_t runningStatus = 0;  // 0: none
    uint8_t data[2] = {};
    uint8_t dataCount = 0;
    uint8_t commonBytesLeft = 0;  // data bytes of a system common message still to skip
    bool inSysEx = false;
    bool sysExTooLong = false;
    uint32_t sysExLength = 0;
    uint8_t sysExHead[4] = {};  // the first data bytes, enough to know a GM reset

    // Feeds one byte; returns true when it completes `message`.
    bool feed(uint8_t byte, LiveMessage& message);
};
