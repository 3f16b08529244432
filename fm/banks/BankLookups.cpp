/*
 * Pure rules for slots and entries: percussion key 35 gives slot 163.
 */
#include "fm/banks/BankTable.h"

uint32_t slotForEvent(uint32_t midiChannel, uint32_t program, uint32_t key)
{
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
    // Not clamped: m = 140 on key 5 gives -7.
    return key - (m - 128);
}
