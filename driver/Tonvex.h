#pragma once
#include "driver/HostControls.h"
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
// exit status.
int runTonvex(int argc, const char* const* argv, Platform& platform);
