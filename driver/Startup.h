#pragma once
#include <cstdint>

#include "display/ScreenLog.h"
#include "driver/StartupSettings.h"
#include "fm/banks/BankSet.h"
#include "player/FourOpChoice.h"

constexpr uint32_t MaxCardCount = 1;

struct StartupResult {
    bool proceed = false;  // false: the program ends with `status`
    int status = 0;
    StartupSettings settings;
    BankStatistics statistics{};
};

// The banner, the command line and its checks, the bank statistics, the four-op choice and the
// chip configuration lines. argv[0] is the program name. `extraUsage`, when given, is printed
// after the usage output. The bank list, the bank's statistics and the four-op choice come from `banks`.
StartupResult runStartup(int argc, const char* const* argv, ScreenLog& screenLog, const char* extraUsage,
                         const BankSet& banks = builtInBanks());

// The C library's atoi, without its undefined overflow: out-of-range values are clamped.
int32_t parseNumber(const char* text);
