/*
 * Counts a bank's instruments by kind, and presents the compiled-in tables as one shared BankSet.
 */
#include "fm/banks/BankSet.h"

BankStatistics BankSet::statistics(uint32_t bank) const
{
    BankStatistics result{};
    for (uint32_t slot = 0; slot < SlotCount; ++slot) {
        const uint16_t index = instrumentFor(bank, slot);
        // Blank slots join neither total, so the two can sum to less than SlotCount.
        if (index == BlankInstrument)
            continue;
        const bool fourOp = isFourOp(entries[index]);
        if (slot < 128) {
            ++result.melodic;
            result.fourOpMelodic += fourOp;
        } else {
            ++result.percussive;
            result.fourOpPercussive += fourOp;
        }
    }
    return result;
}

const BankSet& builtInBanks()
{
    // Built once, on the first call; it points into the tables and copies none.
    static const BankSet set = bankSetOver(
        operatorPairs, OperatorPairCount, instrumentEntries, InstrumentEntryCount,
        [](uint32_t bank) { return BankTable[bank]; }, [](uint32_t bank) { return bankNames[bank]; });
    return set;
}
