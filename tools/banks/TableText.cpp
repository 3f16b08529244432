/*
 * Writes a bank set as text by walking its pairs, entries, slots and names in turn and appending
 * to one string. Number records are formatted in a shared fixed buffer first; names go straight
 * into the string.
 */
#include "tools/banks/TableText.h"

#include <cstdio>

std::string tablesText(const BankSet& banks)
{
    std::string text;
    // Enough for the longest number record: an entry line with a 20-digit index and five 10-digit
    // values needs under 90 characters. Names have no such bound, so they bypass it.
    char line[128];
    for (size_t i = 0; i < banks.pairCount; ++i) {
        const OperatorPair& p = banks.pairs[i];
        // The cast keeps a negative fineTune to two digits: -1 prints as FF, where plain promotion
        // to int would print FFFFFFFF.
        std::snprintf(line, sizeof line, "pair %zu %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X\n", i,
                      p.modulatorFlags, p.modulatorAttackDecay, p.modulatorSustainRelease, p.modulatorWaveform,
                      p.carrierFlags, p.carrierAttackDecay, p.carrierSustainRelease, p.carrierWaveform,
                      p.modulatorScaleLevel, p.carrierScaleLevel, p.feedbackConnection,
                      static_cast<uint8_t>(p.fineTune));
        text += line;
    }
    for (size_t i = 0; i < banks.entryCount; ++i) {
        const InstrumentEntry& e = banks.entries[i];
        std::snprintf(line, sizeof line, "entry %zu %u %u %u %u %u\n", i, e.firstPair, e.secondPair, e.noteMapping,
                      e.keyOnMs, e.releaseMs);
        text += line;
    }
    for (uint32_t bank = 0; bank < BankCount; ++bank)
        for (uint32_t slot = 0; slot < SlotCount; ++slot) {
            std::snprintf(line, sizeof line, "slot %u %u %u\n", bank, slot, banks.instrumentFor(bank, slot));
            text += line;
        }
    for (uint32_t bank = 0; bank < BankCount; ++bank)
        text += "name " + std::to_string(bank) + " " + banks.names[bank] + "\n";
    return text;
}
