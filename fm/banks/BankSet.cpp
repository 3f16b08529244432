#include "fm/banks/BankSet.h"

BankStatistics BankSet::statistics(uint32_t bank) const
{
    BankStatistics result{};
    for (uint32_t slot = 0; slot < SlotCount; ++slot) {
        const uint16_t index = instrumentFor(bank, slot);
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

namespace {

BankSet builtInSet()
{
    BankSet set;
    set.pairs = operatorPairs;
    set.pairCount = OperatorPairCount;
    set.entries = instrumentEntries;
    set.entryCount = InstrumentEntryCount;
    for (uint32_t bank = 0; bank < BankCount; ++bank) {
        set.slots[bank] = BankTable[bank];
        set.names[bank] = bankNames[bank];
    }
    return set;
}

} // namespace

const BankSet& builtInBanks()
{
    static const BankSet set = builtInSet();
    return set;
}
