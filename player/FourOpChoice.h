#pragma once
#include <cstdint>

#include "fm/banks/BankTable.h"

constexpr uint32_t FourOpChannelsPerCard = 6;

// The four-op channel count the player takes when none is asked for: all of them for a bank of
// (nearly) only four-op instruments, none for a bank of (nearly) none, one in between.
uint32_t automaticFourOpCount(const BankStatistics& statistics, uint32_t cardCount, bool testerMode);

// A bank of almost only four-op instruments on no four-op channels would sound (nearly) silent.
bool fourOpBankWouldBeSilent(const BankStatistics& statistics, uint32_t fourOpCount);
