#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "fm/banks/BankTable.h"

// One complete set of instrument data that playback reads through: the tables compiled into the
// program, or a bank file loaded at run time. A view: what it points to outlives it and never
// changes. Every set has BankCount banks of SlotCount slots, every slot names an entry below
// entryCount and every entry two pairs below pairCount; SilentPair and BlankInstrument are in
// their places.
struct BankSet {
    const OperatorPair* pairs = nullptr;
    size_t pairCount = 0;
    const InstrumentEntry* entries = nullptr;
    size_t entryCount = 0;
    std::array<const uint16_t*, BankCount> slots{};  // each bank's SlotCount entry indices
    std::array<const char*, BankCount> names{};

    // The InstrumentEntry index of a bank's slot (bank 0-51, slot 0-255).
    uint16_t instrumentFor(uint32_t bank, uint32_t slot) const { return slots[bank][slot]; }
    BankStatistics statistics(uint32_t bank) const;
};

// A set over tables that outlive it: bank b's SlotCount entry indices at slotsOf(b), its name at nameOf(b).
template <class SlotsOf, class NameOf>
BankSet bankSetOver(const OperatorPair* pairs, size_t pairCount, const InstrumentEntry* entries, size_t entryCount,
                    SlotsOf slotsOf, NameOf nameOf)
{
    BankSet set;
    set.pairs = pairs;
    set.pairCount = pairCount;
    set.entries = entries;
    set.entryCount = entryCount;
    for (uint32_t bank = 0; bank < BankCount; ++bank) {
        set.slots[bank] = slotsOf(bank);
        set.names[bank] = nameOf(bank);
    }
    return set;
}

// The tables built into the program.
const BankSet& builtInBanks();
