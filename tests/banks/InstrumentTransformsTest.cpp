/*
 * Checks the word-driven edits that turn one source instrument into another, starting from a
 * two-operator voice. The helper changed() parses a line of words and applies the transforms in
 * turn, each to the result of the one before; the tests then compare register bytes, pins,
 * durations and names. Field steps must clamp inside their bits, seeded variation must be
 * repeatable, and four-operator layers must keep the starting voice intact.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/banks/InstrumentTransforms.h"

namespace {

SourceInstrument fmVoice()
{
    // FC 0x0E is feedback 7 with the connection bit clear, so this is an FM voice; CSR 0x50 has
    // release 0, which the no-change case leans on.
    SourceInstrument instrument;
    //           MF    MAD   MSR   MW    CF    CAD   CSR   CW    MSL   CSL   FC    tune
    instrument.first = {0x21, 0xF2, 0x34, 0x00, 0x01, 0xF2, 0x50, 0x00, 0x90, 0x05, 0x0E, 0};
    instrument.name = "voice";
    return instrument;
}

SourceInstrument changed(const SourceInstrument& instrument, const std::string& words)
{
    std::vector<std::string> list;
    for (size_t at = 0; at < words.size();) {
        // The end of the text is handled apart, because npos + 1 wraps to 0 and the loop would
        // start again from the first word. Words need single spaces between them; a double one
        // would yield an empty word.
        const size_t space = words.find(' ', at);
        list.push_back(words.substr(at, space == std::string::npos ? std::string::npos : space - at));
        at = space == std::string::npos ? words.size() : space + 1;
    }
    SourceInstrument result = instrument;
    for (size_t at = 0; at < list.size();) {
        Transform transform;
        std::string error;
        // parseTransform has to move at past the words it used, or this loop would not end. After
        // an error that cannot be relied on, hence the break below.
        EXPECT_TRUE(parseTransform(list, at, transform, error)) << error;
        if (!error.empty())
            break;
        result = applyTransform(result, transform, 7);
    }
    return result;
}

TEST(InstrumentTransforms, StepsStayInTheirFieldsAndRatesOfZeroStayZero)
{
    struct StepCase {
        const char* words;
        // A pointer to member lets one table name a different register byte per case.
        uint8_t OperatorPair::*field;
        uint8_t value;
    };
    // Worked from fmVoice: MSL 0x90 is key scale 0x80 and level 16, and 16 - 20 stops at 0; CSL
    // level 5 + 63 stops at 63; MSR 0x34 has release 4, and 4 - 9 stops at 1, giving 0x31.
    const StepCase cases[] = {
        {"modlevel -20", &OperatorPair::modulatorScaleLevel, 0x80},  // clamped at 0, key scale kept
        {"carlevel +63", &OperatorPair::carrierScaleLevel, 0x3F},
        {"feedback +3", &OperatorPair::feedbackConnection, 0x0E},    // feedback 7 at most
        {"feedback -9", &OperatorPair::feedbackConnection, 0x00},
        {"carrelease +1", &OperatorPair::carrierSustainRelease, 0x50},  // release 0 never starts
        {"modrelease -9", &OperatorPair::modulatorSustainRelease, 0x31},  // a rate stops at 1
        {"carattack +5", &OperatorPair::carrierAttackDecay, 0xF2},
        {"carsustain +2", &OperatorPair::carrierSustainRelease, 0x70},
        {"modmult 4", &OperatorPair::modulatorFlags, 0x24},
        {"carvibrato 1", &OperatorPair::carrierFlags, 0x41},
        {"modsustaining 0", &OperatorPair::modulatorFlags, 0x01},
        {"carwave 5", &OperatorPair::carrierWaveform, 0x05},
        {"connection 1", &OperatorPair::feedbackConnection, 0x0F},
    };
    for (const StepCase& c : cases)
        EXPECT_EQ(changed(fmVoice(), c.words).first.*c.field, c.value) << c.words;
}

TEST(InstrumentTransforms, AChangeDropsPinsAndFixedDurationsButNoChangeKeepsThem)
{
    SourceInstrument pinned = fmVoice();
    pinned.pinnedIndex = 4;
    pinned.durations = InstrumentDurations{100, 100};
    // A fixed table index and fixed timings belong to the exact sound, so neither may pass to the
    // altered one. The star marks the name as changed.
    const SourceInstrument moved = changed(pinned, "modlevel +1");
    EXPECT_FALSE(moved.pinnedIndex);
    EXPECT_FALSE(moved.durations);
    EXPECT_EQ(moved.name, "voice*");
    const SourceInstrument same = changed(pinned, "carrelease +1");  // release 0 stays
    EXPECT_EQ(same.pinnedIndex, std::optional<uint16_t>(4));
    EXPECT_TRUE(same.durations);
}

TEST(InstrumentTransforms, VaryMakesASmallChangeOfItsOwnPerSeedAndSlot)
{
    const SourceInstrument base = fmVoice();
    Transform vary{"vary", 3, ""};
    const SourceInstrument a = applyTransform(base, vary, 10);
    EXPECT_FALSE(sameSound(a, base));
    // The same seed and slot must give the same sound again, or repeated builds would differ.
    EXPECT_TRUE(sameSound(applyTransform(base, vary, 10), a));
    int differentSlots = 0;
    for (uint32_t slot = 0; slot < 16; ++slot)
        differentSlots += !sameSound(applyTransform(base, vary, slot), a);
    // Slot 10 is among the 16 and cannot differ from itself, so 15 is the most; the margin allows
    // some small changes to coincide.
    EXPECT_GT(differentSlots, 8);
}

TEST(InstrumentTransforms, FourOpLayerOfAnFmVoiceSumsItWithACompanion)
{
    // The companion is the same voice 12 semitones up. Its carrier level goes from 5 to 11, and a
    // higher level means more attenuation.
    const SourceInstrument layered = changed(fmVoice(), "fourop octave");
    ASSERT_TRUE(layered.fourOp);
    EXPECT_TRUE(samePair(layered.first, fmVoice().first));
    EXPECT_EQ(layered.second.fineTune, 12);
    EXPECT_EQ(layered.second.carrierScaleLevel, 0x0B);        // 6 steps quieter
    EXPECT_EQ(layered.second.feedbackConnection, 0x0F);      // connection bit 1: op1->op2 + op3->op4
    EXPECT_TRUE(samePair(changed(layered, "twoop").first, fmVoice().first));
    EXPECT_TRUE(sameSound(changed(layered, "fourop unison"), layered));  // already four-op
}

TEST(InstrumentTransforms, FourOpLayerOfAnAdditiveVoiceKeepsBothOperatorsAsOutputs)
{
    SourceInstrument organ = fmVoice();
    organ.first.feedbackConnection = 0x05;  // feedback 2, additive
    const SourceInstrument layered = changed(organ, "fourop octave");
    ASSERT_TRUE(layered.fourOp);
    // op1 + op2->op3 + op4: the organ's modulator is op1, its carrier op4.
    EXPECT_EQ(layered.first.modulatorFlags, organ.first.modulatorFlags);
    EXPECT_EQ(layered.first.modulatorScaleLevel, organ.first.modulatorScaleLevel);
    EXPECT_EQ(layered.second.carrierFlags, organ.first.carrierFlags);
    EXPECT_EQ(layered.second.carrierScaleLevel, organ.first.carrierScaleLevel);
    EXPECT_EQ(layered.first.feedbackConnection, 0x05);
    EXPECT_EQ(layered.second.feedbackConnection, 0x01);
    EXPECT_EQ(layered.second.modulatorFlags & 0x0F, 2);  // the companion an octave up
    // The organ's carrier now sits in the second pair, so a tune of 12 there would move it too;
    // the octave has to come from the companion's multiplier, 1 doubled to 2.
    EXPECT_EQ(layered.first.fineTune, layered.second.fineTune);
}

} // namespace
