/*
 * Turns one console key event into bytes at the end of the caller's queue; HostTerminal feeds it
 * each key event it reads.
 */
#include "terminal/ConsoleKeys.h"

namespace {

constexpr uint8_t ScanUp = 0x48;
constexpr uint8_t ScanDown = 0x50;
constexpr uint8_t ScanRight = 0x4D;
constexpr uint8_t ScanLeft = 0x4B;
// Repeats of one event taken at most: a key held down does not flood the queue.
constexpr WORD MaxRepeats = 16;

// 0 stands for "not an arrow", as no arrow has that scan code.
uint8_t arrowScanCode(WORD virtualKey)
{
    switch (virtualKey) {
    case VK_UP: return ScanUp;
    case VK_DOWN: return ScanDown;
    case VK_RIGHT: return ScanRight;
    case VK_LEFT: return ScanLeft;
    default: return 0;
    }
}

} // namespace

void appendKeyCodes(const KEY_EVENT_RECORD& key, std::deque<uint8_t>& codes)
{
    if (!key.bKeyDown)
        return;
    // A count of 0 is taken as one press, 5 as 5, and 40 is cut to 16.
    const WORD repeats = key.wRepeatCount == 0 ? 1 : key.wRepeatCount < MaxRepeats ? key.wRepeatCount : MaxRepeats;
    const WCHAR character = key.uChar.UnicodeChar;
    const uint8_t scanCode = arrowScanCode(key.wVirtualKeyCode);
    for (WORD i = 0; i < repeats; ++i) {
        if (scanCode != 0) {
            // Both bytes go in together on each repeat, so two repeats of Up give 0, 0x48, 0,
            // 0x48.
            codes.push_back(0);
            codes.push_back(scanCode);
        } else if (character > 0 && character < 0x80) {
            codes.push_back(static_cast<uint8_t>(character));
        }
    }
}
