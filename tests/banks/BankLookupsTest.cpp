/*
 * Checks the small rules that turn a MIDI event into an instrument and a note: which slot a
 * channel, program and key select, how an entry's note mapping changes the key, and when an entry
 * counts as four-op. The first two run on literal values, while the last searches the compiled
 * tables for an entry that shows the difference.
 */
#include <gtest/gtest.h>

#include "fm/banks/BankTable.h"

namespace {

TEST(BankLookups, MappedNoteFollowsTheKeyTransposesOrFixesIt)
{
    struct MappingCase {
        uint8_t noteMapping;
        int key;
        int note;
    };
    // From 128 the step down is the mapping less 128: 140 takes 12 from key 5 and gives -7.
    // Results below 0 are not clamped, so a caller has to expect negative notes.
    const MappingCase cases[] = {
        {0, 60, 60},   {1, 60, 61},    {19, 60, 79},  // up to 19: transposed up
        {20, 60, 20},  {20, 0, 20},    {127, 3, 127}, // 20-127: a fixed note
        {128, 60, 60}, {140, 5, -7},   {238, 0, -110}, {255, 60, -67},  // from 128: transposed down
    };
    for (const MappingCase& c : cases)
        EXPECT_EQ(mappedNote(InstrumentEntry{0, 0, c.noteMapping, 0, 0}, c.key), c.note)
            << "mapping " << int(c.noteMapping) << " key " << c.key;
}

TEST(BankLookups, SlotIsTheKeyOnChannelNineAndTheProgramElsewhere)
{
    struct SlotCase {
        uint32_t channel;
        uint32_t program;
        uint32_t key;
        uint32_t slot;
    };
    // Channels count from 0, so 9 is the percussion channel: key 35 gives 128 + 35 = 163 whatever
    // the program.
    const SlotCase cases[] = {
        {9, 5, 35, 163}, {9, 0, 0, 128}, {9, 127, 127, 255},
        {0, 5, 35, 5},   {8, 0, 60, 0},  {10, 127, 35, 127}, {15, 64, 127, 64},
    };
    for (const SlotCase& c : cases)
        EXPECT_EQ(slotForEvent(c.channel, c.program, c.key), c.slot) << "channel " << c.channel;
}

// The tables hold one four-op organ whose halves have the same registers an octave apart.
TEST(BankLookups, FourOpMeansTwoPairIndicesEvenForIdenticalRegisters)
{
    // fineTune is left out, since it may still tell the two halves apart.
    auto sameRegisters = [](const OperatorPair& a, const OperatorPair& b) {
        return a.modulatorFlags == b.modulatorFlags && a.modulatorAttackDecay == b.modulatorAttackDecay &&
               a.modulatorSustainRelease == b.modulatorSustainRelease && a.modulatorWaveform == b.modulatorWaveform &&
               a.carrierFlags == b.carrierFlags && a.carrierAttackDecay == b.carrierAttackDecay &&
               a.carrierSustainRelease == b.carrierSustainRelease && a.carrierWaveform == b.carrierWaveform &&
               a.modulatorScaleLevel == b.modulatorScaleLevel && a.carrierScaleLevel == b.carrierScaleLevel &&
               a.feedbackConnection == b.feedbackConnection;
    };
    const InstrumentEntry* twin = nullptr;
    for (size_t i = 0; i < InstrumentEntryCount && !twin; ++i) {
        const InstrumentEntry& e = instrumentEntries[i];
        if (e.firstPair != e.secondPair && sameRegisters(operatorPairs[e.firstPair], operatorPairs[e.secondPair]))
            twin = &e;
    }
    // Without such an entry the checks below would dereference a null pointer.
    ASSERT_NE(twin, nullptr);
    EXPECT_TRUE(isFourOp(*twin));
    EXPECT_FALSE(isFourOp(InstrumentEntry{twin->firstPair, twin->firstPair, 0, 0, 0}));
}

} // namespace
