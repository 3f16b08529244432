#pragma once
#include <cstdint>
#include <string>

#include "cli/HostOptionTable.h"

// The DOS program's host options: those of the Linux player that a real chip on a DOS PC has a
// use for, spelled and meaning the same.
struct DosOptions {
    std::string oplLogFile;
    bool fast = false;
    double seconds = -1.0;
    bool once = false;
    std::string keys;
    uint16_t oplPort = 0;  // 0: from BLASTER
    bool help = false;
    bool version = false;
};

HostOptionParse parseDosOptions(int argc, const char* const* argv, DosOptions& options);
const char* dosOptionsHelp();
