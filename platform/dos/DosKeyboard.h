#pragma once
#include <cstdint>

#include "platform/Keyboard.h"

// Keys from the BIOS (INT 16h). An extended key (an arrow) arrives as 0 and then its scan code;
// a Ctrl-C or Ctrl-Break that DOS took for itself arrives as code 3.
struct DosKeyboard {
    DosKeyboard();
    DosKeyboard(const DosKeyboard&) = delete;
    DosKeyboard& operator=(const DosKeyboard&) = delete;
    Keyboard keyboard;

private:
    bool keyWaiting();
    uint8_t readKey();

    int pendingScanCode = -1;
    uint32_t breaksTaken = 0;
};
