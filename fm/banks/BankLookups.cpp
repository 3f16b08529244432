/*
 * Turns a bank and a MIDI event into an instrument index and the note to play, and counts a bank's
 * filled slots by the same slot layout: melodic programs below 128, percussion keys from 128 up.
 */
#include "fm/banks/BankTable.h"

uint16_t instrumentFor(uint32_t bank, uint32_t slot)
{
    return BankTable[bank][slot];
}

uint32_t slotForEvent(uint32_t midiChannel, uint32_t program, uint32_t key)
{
    // Channels count from 0; key 35 on channel 9 gives slot 163, whatever the program.
    return midiChannel == 9 ? 128 + key : program;
}

bool isFourOp(const InstrumentEntry& entry)
{
    return entry.firstPair != entry.secondPair;
}

int mappedNote(const InstrumentEntry& entry, int key)
{
    const int m = entry.noteMapping;
    if (m == 0)
        return key;
    if (m < 20)
        return key + m;
    if (m < 128)
        return m;
    // 130 lowers the key by 2; 128 leaves it unchanged.
    return key - (m - 128);
}

BankStatistics bankStatistics(uint32_t bank)
{
    BankStatistics statistics{};
    for (uint32_t slot = 0; slot < SlotCount; ++slot) {
        const uint16_t index = instrumentFor(bank, slot);
        if (index == BlankInstrument)
            continue;
        const bool fourOp = isFourOp(instrumentEntries[index]);
        if (slot < 128) {
            ++statistics.melodic;
            // Adds 0 or 1, so four-op instruments are counted in both totals.
            statistics.fourOpMelodic += fourOp;
        } else {
            ++statistics.percussive;
            statistics.fourOpPercussive += fourOp;
        }
    }
    return statistics;
}
