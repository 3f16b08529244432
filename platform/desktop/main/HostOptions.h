#pragma once
#include <cstdint>
#include <string>

#include "cli/HostOptionTable.h"
#include "emulator/EmulatorChoice.h"

// The host program's own options, the leading words of the command line that begin with "--".
struct HostOptions {
    std::string opl = "emu";        // emu | ports | none
    EmulatorChoice emulator = EmulatorChoice::Nuked;
    std::string wavFile;
    uint32_t sampleRateHz = 44100;
    uint32_t latencyMs = 50;        // of the queue to the sound card
    std::string oplLogFile;
    std::string droFile;
    std::string vgmFile;
    bool fast = false;
    double seconds = -1.0;
    bool once = false;
    std::string keys;
    bool help = false;
    bool version = false;
};

HostOptionParse parseHostOptions(int argc, const char* const* argv, HostOptions& options);
// The host options' help text, printed after the usage by --help.
const char* hostOptionsHelp();
