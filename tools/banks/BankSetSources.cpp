/*
 * Converts a finished bank set into editable sources, and wraps assembled tables as a bank set
 * again. Going to sources, pairs and entries are copied out with their indices pinned, then the
 * slots are filled from those copies.
 */
#include "tools/banks/BankSetSources.h"

namespace {

SourceInstrument instrumentOf(const BankSet& banks, uint16_t index)
{
    const InstrumentEntry& entry = banks.entries[index];
    SourceInstrument instrument;
    instrument.first = banks.pairs[entry.firstPair];
    instrument.fourOp = isFourOp(entry);
    // secondPair is followed for four-op entries alone; a two-op instrument gets a default pair
    // instead.
    instrument.second = instrument.fourOp ? banks.pairs[entry.secondPair] : OperatorPair{};
    instrument.noteMapping = entry.noteMapping;
    instrument.durations = InstrumentDurations{entry.keyOnMs, entry.releaseMs};
    instrument.pinnedIndex = index;
    instrument.name = "entry " + std::to_string(index);
    return instrument;
}

} // namespace

BankSources sourcesOfBankSet(const BankSet& banks)
{
    BankSources sources;
    for (size_t i = 0; i < banks.pairCount; ++i)
        sources.pinnedPairs.emplace_back(banks.pairs[i], static_cast<uint16_t>(i));
    for (size_t i = 0; i < banks.entryCount; ++i)
        sources.pinnedInstruments.push_back(instrumentOf(banks, static_cast<uint16_t>(i)));
    sources.banks.resize(BankCount);
    for (uint32_t bank = 0; bank < BankCount; ++bank)
        for (uint32_t slot = 0; slot < SlotCount; ++slot) {
            const uint16_t index = banks.instrumentFor(bank, slot);
            // The index fits pinnedInstruments because entry i was pushed at position i. The copy
            // keeps its pinnedIndex, so slots sharing an entry still point to the same one.
            if (index != BlankInstrument)
                sources.banks[bank][slot] = sources.pinnedInstruments[index];
        }
    return sources;
}

BankSet bankSetOf(const AssembledTables& tables, const std::array<std::string, BankCount>& names)
{
    return bankSetOver(
        tables.pairs.data(), tables.pairs.size(), tables.entries.data(), tables.entries.size(),
        [&](uint32_t bank) { return tables.banks[bank].data(); }, [&](uint32_t bank) { return names[bank].c_str(); });
}
