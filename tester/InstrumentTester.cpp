/*
 * Lets a user step through the instruments that the banks give one slot, and play them from the
 * keyboard. A slot change goes through rebuildList, which gathers the distinct instruments,
 * selects the first and silences the chip; an instrument change just moves selectedIndex and
 * redraws. Note keys go to playTestNote, which sounds the selected entry directly on fixed chip
 * channels. The list starts empty, so the code that indexes it fills it first, and selectedIndex
 * stays below its size.
 */
#include "tester/InstrumentTester.h"

#include <cstdio>
#include <set>

#include "fm/banks/BankTable.h"

// Two rows of a keyboard laid out like a piano, a semitone a key. The 30 bytes are 29 keys and the
// closing zero, which NoteKeyCount leaves out so that a key code of 0 matches no note.
const char testerNoteKeys[30] = "zsxdcvgbhnjmq2w3er5t6y7ui9o0p";

namespace {

constexpr uint32_t NoteKeyCount = sizeof testerNoteKeys - 1;
// The note of 'z'. 'q', at position 12, is an octave higher at 50, and 'p', at position 28, gives
// 66.
constexpr int BaseNote = 38;
constexpr uint32_t FirstPercussionSlot = 128;
constexpr uint8_t BothOutputsPan = 0x30;
constexpr uint32_t FourOpFirstChannel = 0;
constexpr uint32_t FourOpSecondChannel = 3;
constexpr uint32_t TwoOpChannel = 6;
constexpr int HeaderAttribute = 15;
constexpr int ListAttribute = 7;

constexpr uint32_t KeyCtrlC = 0x03;
constexpr uint32_t KeyEscape = 0x1B;

enum class TesterAction { None, PreviousInstrument, NextInstrument, NextSlot, PreviousSlot, Quit };

// The upper-case letters double as the second code of the cursor keys (up H, down P, right M, left K).
TesterAction actionForKey(uint32_t key)
{
    // Letters here are upper case and the note keys lower case, so no action hides a note.
    switch (key) {
    case 'A': case 'H': case '/': return TesterAction::PreviousInstrument;
    case 'B': case 'P': case '*': return TesterAction::NextInstrument;
    case 'C': case 'M': case '+': return TesterAction::NextSlot;
    case 'D': case 'K': case '-': return TesterAction::PreviousSlot;
    case KeyEscape: case KeyCtrlC: return TesterAction::Quit;
    default: return TesterAction::None;
    }
}

// Position of a key in testerNoteKeys, or NoteKeyCount when it is not a note key.
uint32_t noteKeyPosition(uint32_t key)
{
    for (uint32_t i = 0; i < NoteKeyCount; ++i)
        if (static_cast<unsigned char>(testerNoteKeys[i]) == key)
            return i;
    return NoteKeyCount;
}

// How the entry's note follows the key: three characters, four for a drop past 99 semitones.
void formatMapping(char (&text)[8], uint8_t mapping)
{
    // 5 gives "+5 ", 60 gives "=60" and 140 gives "-12". The longest text, "-127" for 255, fits
    // the buffer with its closing zero.
    if (mapping == 0)
        std::snprintf(text, sizeof text, "   ");
    else if (mapping < 20)
        std::snprintf(text, sizeof text, "+%-2d", mapping);
    else if (mapping < 128)
        std::snprintf(text, sizeof text, "=%-2d", mapping);
    else
        std::snprintf(text, sizeof text, "-%-2d", mapping - 128);
}

} // namespace

void InstrumentTester::handleTesterKey(uint32_t key)
{
    const TesterAction action = actionForKey(key);
    switch (action) {
    case TesterAction::PreviousInstrument:
    case TesterAction::NextInstrument: {
        // Without this, `size` could be 0 and the remainder below would divide by zero.
        if (instrumentList.empty())
            rebuildList();
        const uint32_t size = static_cast<uint32_t>(instrumentList.size());
        // Stepping back adds size - 1, since the index is unsigned: of 5 instruments, back from 0
        // is (0 + 4) % 5 = 4.
        const uint32_t step = action == TesterAction::NextInstrument ? 1 : size - 1;
        selectedIndex = (selectedIndex + step) % size;
        redrawList();
        return;
    }
    case TesterAction::NextSlot:
        selectedSlot = (selectedSlot + 1) % SlotCount;
        rebuildList();
        return;
    case TesterAction::PreviousSlot:
        selectedSlot = (selectedSlot + SlotCount - 1) % SlotCount;
        rebuildList();
        return;
    case TesterAction::Quit:
        flags.quitRequested = true;
        return;
    case TesterAction::None:
        break;
    }
    const uint32_t position = noteKeyPosition(key);
    if (position < NoteKeyCount)
        playTestNote(position);
}

void InstrumentTester::rebuildList()
{
    // Banks often share an instrument. The set drops repeats and sorts by index: banks giving 7, 3
    // and 7 make the list 3, 7.
    std::set<uint32_t> distinct;
    for (uint32_t bank = 0; bank < BankCount; ++bank)
        distinct.insert(chip.banks.instrumentFor(bank, selectedSlot));
    instrumentList.assign(distinct.begin(), distinct.end());
    // The new list may be shorter than the old one, so the old index could point past its end.
    selectedIndex = 0;
    redrawList();
    // Cuts a test note of the former slot, which would otherwise sound on.
    chip.silenceAll();
}

void InstrumentTester::redrawList()
{
    const Console& console = screenLog.console;
    const bool percussion = selectedSlot >= FirstPercussionSlot;
    screenLog.setColour(HeaderAttribute);
    // Melodic slots are shown from 1 and percussion slots by their key: slot 0 is GM1 and slot 163
    // is GP35.
    printOutput(console, "SELECTED G%c%d\t%s\n", percussion ? 'P' : 'M',
                static_cast<int>(percussion ? selectedSlot - FirstPercussionSlot : selectedSlot + 1),
                "<-> select GM, ^v select ins, qwe play note");
    screenLog.setColour(ListAttribute);

    for (size_t k = 0; k < instrumentList.size(); ++k) {
        const uint32_t index = instrumentList[k];
        const InstrumentEntry& entry = chip.banks.entries[index];
        char mapping[8];
        formatMapping(mapping, entry.noteMapping);
        printOutput(console, "%s%s%s%u\t", mapping, isFourOp(entry) ? "[2]" : "   ",
                    k == selectedIndex ? "->" : "\t", index);
        // Lists the banks that use this instrument for the slot, the information that the set in
        // rebuildList dropped.
        for (uint32_t bank = 0; bank < BankCount; ++bank)
            if (chip.banks.instrumentFor(bank, selectedSlot) == index)
                printOutput(console, " %u", bank);
        printOutput(console, "\n");
    }
    console.flushOutput();
}

void InstrumentTester::playTestNote(uint32_t keyPosition)
{
    if (instrumentList.empty())
        rebuildList();
    const InstrumentEntry& entry = chip.banks.entries[instrumentList[selectedIndex]];
    // A percussion slot stands for one key, so the note keys sound alike there: slot 163 gives key
    // 35 whichever is pressed. mappedNote then applies the entry's own mapping.
    const int key = selectedSlot >= FirstPercussionSlot ? static_cast<int>(selectedSlot - FirstPercussionSlot)
                                                        : BaseNote + static_cast<int>(keyPosition);
    const double frequency = OplChip::frequencyFromNote(mappedNote(entry, key));
    const bool fourOp = isFourOp(entry);

    const Console& console = screenLog.console;
    if (fourOp)
        printOutput(console, "noteon at %d(%d) and %d(%d) for %g Hz\n", static_cast<int>(FourOpFirstChannel),
                    entry.firstPair, static_cast<int>(FourOpSecondChannel), entry.secondPair, frequency);
    else
        printOutput(console, "noteon at %d(%d) for %g Hz\n", static_cast<int>(TwoOpChannel), entry.firstPair,
                    frequency);
    console.flushOutput();

    // Whatever the last note was, four-op or two-op, it is cut.
    chip.keyOff(FourOpFirstChannel);
    // A four-op note holds channels 0 and 3 and a two-op note channel 6, so the three together
    // cover either kind without remembering which it was.
    chip.keyOff(FourOpSecondChannel);
    chip.keyOff(TwoOpChannel);

    // Key-on comes last, so that the attack starts with the new patch, level and pan already in
    // place.
    const auto sound = [&](uint32_t channel, uint16_t pair) {
        chip.loadPatch(channel, pair);
        chip.setVolume(channel, TesterLevel);
        chip.setPan(channel, BothOutputsPan);
        chip.keyOn(channel, frequency);
    };
    // The two pairs sound together at the same frequency as one note.
    if (fourOp) {
        sound(FourOpFirstChannel, entry.firstPair);
        sound(FourOpSecondChannel, entry.secondPair);
    } else {
        sound(TwoOpChannel, entry.firstPair);
    }
}
