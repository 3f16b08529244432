#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/Keyboard.h"

// Keys from a script (--keys=TICK:KEYS,...) in place of the keyboard, for tests and demos. The
// keys of an item become waiting once elapsedTicks() reaches its tick. Inside KEYS: \e Esc,
// \xNN any code, \\ and \, themselves, <up> <down> <left> <right> as 0 and the arrow's scan code.
struct ScriptedKeyboard {
    struct Item {
        uint32_t tick = 0;
        std::vector<uint8_t> codes;
        bool operator==(const Item&) const = default;
    };

    ScriptedKeyboard();
    // The keyboard's functions refer to this object, which therefore stays where it was made.
    ScriptedKeyboard(const ScriptedKeyboard&) = delete;
    ScriptedKeyboard& operator=(const ScriptedKeyboard&) = delete;

    // Replaces the script. On a malformed one returns false, sets `error` to one line naming
    // the problem and keeps no items.
    bool parse(const std::string& script, std::string& error);

    std::function<uint32_t()> elapsedTicks;  // no function counts as tick 0
    Keyboard keyboard;
    std::vector<Item> items;

private:
    void releaseDueItems();
    bool keyWaiting();
    uint8_t readKey();

    size_t nextItem = 0;
    std::deque<uint8_t> waiting;
};
