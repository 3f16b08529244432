#pragma once
#include "driver/HostControls.h"
#include "fm/banks/BankSet.h"
#include "platform/Console.h"
#include "platform/Keyboard.h"
#include "platform/Machine.h"

// What the player runs on.
struct Platform {
    Machine& machine;
    Console& console;
    Keyboard& keyboard;
    HostControls controls;
    const char* extraUsage = nullptr;  // printed after the usage text (the host's own options)
};

// The program: start-up, set-up, playback loop and shutdown. argv[0] is the program name,
// argv[1..] the design's command line (file name, bank, cards, four-op channels). Returns the
// exit status. Every bank is one of `banks` (the built-in tables, or a bank file the host loaded).
int runTonvex(int argc, const char* const* argv, Platform& platform, const BankSet& banks = builtInBanks());
