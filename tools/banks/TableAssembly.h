#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fm/banks/BankTable.h"
#include "tools/banks/BankSources.h"
#include "tools/banks/DurationMeasurement.h"

// The three constant tables as they will be compiled in.
struct AssembledTables {
    std::vector<OperatorPair> pairs;
    std::vector<InstrumentEntry> entries;
    std::vector<std::string> entryNames;  // where each entry first appears in the sources
    std::vector<std::array<uint16_t, SlotCount>> banks;
    size_t measuredCount = 0;             // distinct instruments played through the emulator
};

// Measures what the sources leave unmeasured, removes duplicate pairs and entries across all banks,
// puts pinned records at their indices and the others, in order of first use (bank by bank, slot by
// slot), into the free ones. False, with a message, when pins clash or leave a gap.
// blankIndex is where the instrument of the empty slots must be pinned.
bool assembleTables(const BankSources& sources, const MeasurementOptions& options, AssembledTables& tables,
                    std::string& error, uint16_t blankIndex = BlankInstrument);

// The key a slot is played with while measuring: middle C for a program, the key itself for a
// percussion slot.
int measuredKeyOf(uint32_t slot);
