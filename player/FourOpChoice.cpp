/*
 * Derives a default four-op channel count from the share of four-op instruments in a bank.
 */
#include "player/FourOpChoice.h"

uint32_t automaticFourOpCount(const BankStatistics& statistics, uint32_t cardCount, bool testerMode)
{
    const uint32_t f = statistics.fourOpMelodic;
    const uint32_t t = statistics.melodic;
    if (testerMode)
        return 2;
    // With 128 melodic instruments, 112 or more four-op ones take every channel, and fewer than 16
    // take none.
    if (f >= (7 * t) / 8)
        return cardCount * FourOpChannelsPerCard;
    if (f < t / 8)
        return 0;
    return cardCount == 1 ? 1 : cardCount * 4;
}

bool fourOpBankWouldBeSilent(const BankStatistics& statistics, uint32_t fourOpCount)
{
    return statistics.fourOpMelodic >= (15 * statistics.melodic) / 16 && fourOpCount == 0;
}
