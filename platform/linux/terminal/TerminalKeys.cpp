#include "platform/linux/terminal/TerminalKeys.h"

namespace {

constexpr uint8_t EscapeByte = 0x1B;
constexpr uint8_t EscapeCode = 27;

} // namespace

void TerminalKeyDecoder::groundByte(uint8_t byte)
{
    if (byte == EscapeByte) {
        state = State::Escape;
        return;
    }
    // A 0 from the terminal (Ctrl-@) would make the reader take the next key for a scan code.
    if (byte == 0)
        return;
    codes.push_back(byte);
}

void TerminalKeyDecoder::arrowOrNothing(uint8_t finalByte)
{
    uint8_t scanCode = 0;
    switch (finalByte) {
    case 'A': scanCode = ScanUp; break;
    case 'B': scanCode = ScanDown; break;
    case 'C': scanCode = ScanRight; break;
    case 'D': scanCode = ScanLeft; break;
    default: return;
    }
    codes.push_back(0);
    codes.push_back(scanCode);
}

void TerminalKeyDecoder::feed(const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const uint8_t byte = bytes[i];
        switch (state) {
        case State::Ground:
            groundByte(byte);
            break;
        case State::Escape:
            if (byte == '[') {
                state = State::ControlSequence;
            } else if (byte == 'O') {
                state = State::SingleShift;
            } else {
                // Anything else after Esc is a key of its own: an Esc typed before another key
                // that waited in the buffer must still quit.
                codes.push_back(EscapeCode);
                state = State::Ground;
                groundByte(byte);
            }
            break;
        case State::ControlSequence:
            if (byte >= 0x20 && byte <= 0x3F) {
                // Parameter and intermediate bytes: a modified arrow (Ctrl-Up) is still an arrow.
            } else if (byte >= 0x40 && byte <= 0x7E) {
                state = State::Ground;
                arrowOrNothing(byte);
            } else {
                // A control key in the middle of a sequence still counts (Ctrl-C must get through).
                state = State::Ground;
                groundByte(byte);
            }
            break;
        case State::SingleShift:
            state = State::Ground;
            if (byte >= 0x40 && byte <= 0x7E)
                arrowOrNothing(byte);
            else
                groundByte(byte);
            break;
        }
    }
}

void TerminalKeyDecoder::inputPaused()
{
    if (state == State::Escape) {
        codes.push_back(EscapeCode);
        state = State::Ground;
    }
}
