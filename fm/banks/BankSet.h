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

// The tables built into the program.
const BankSet& builtInBanks();
