#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "fm/banks/BankTable.h"
#include "tests/bankformats/BankFileWriters.h"
#include "tools/banks/BankFormatOp2.h"
#include "tools/banks/WadLumps.h"

namespace {

// Doom's first instrument: modulator 30 F0 F3 01, KSL 40 and TL 14 (0x40 = 54), C0 0A, carrier
// 30 F1 F4 01, KSL/TL 00, note offset 0.
const Op2Voice PianoVoice{{0x30, 0xF0, 0xF3, 0x01, 0x40, 0x14, 0x0A, 0x30, 0xF1, 0xF4, 0x01, 0x00, 0x00}, 0};
const Op2Voice BrightVoice{{0x21, 0xA2, 0x63, 0x02, 0x80, 0x08, 0x0E, 0x22, 0xB3, 0x74, 0x00, 0x40, 0x02}, 0};
const Op2Voice EchoVoice{{0x31, 0xC4, 0x55, 0x00, 0x00, 0x20, 0x06, 0x32, 0xD5, 0x66, 0x03, 0xC0, 0x01}, -12};

BankFileContents readRecords(const std::vector<Op2Record>& records)
{
    const std::vector<uint8_t> file = op2File(records);
    BankFileContents contents;
    BankFormatError error;
    EXPECT_TRUE(readOp2Bank(file, "test.op2", contents, error)) << error.text();
    EXPECT_EQ(contents.records.size(), 175u);
    return contents;
}

// DMX sounds a note an octave above its MIDI number: offset 0 is fineTune +12, the built-in
// bank 5's program 0.
TEST(Op2Reader, NoteOffsetPlusDmxOctaveBecomesTheFineTune)
{
    const BankFileContents contents = readRecords({{0, 128, 0, PianoVoice, {}, "Acoustic Grand Piano"}});
    const BankFileRecord& piano = contents.records[0];
    EXPECT_EQ(pairText(piano.instrument.first), "30 F0 F3 01 30 F1 F4 01 54 00 0A +12");
    EXPECT_EQ(pairText(piano.instrument.first), pairText(operatorPairs[359]));
    EXPECT_FALSE(piano.instrument.fourOp);
    EXPECT_EQ(piano.instrument.noteMapping, 0);
    EXPECT_EQ(piano.slot, std::optional<uint16_t>(0));
    EXPECT_EQ(piano.storedName, "Acoustic Grand Piano");
    EXPECT_EQ(piano.instrument.name, "test.op2 record 0 (Acoustic Grand Piano)");
    EXPECT_EQ(piano.remarks, "");
    struct Case {
        int16_t offset;
        int fineTune;
    };
    for (const Case c : {Case{-12, 0}, Case{-24, -12}, Case{7, 19}, Case{115, 127}}) {
        Op2Voice voice = PianoVoice;
        voice.noteOffset = c.offset;
        EXPECT_EQ(readRecords({{0, 128, 0, voice, {}, ""}}).records[0].instrument.first.fineTune, c.fineTune)
            << c.offset;
    }
}

TEST(Op2Reader, KeyScaleTakesTheTopBitsAndC0LosesItsSpeakerBits)
{
    Op2Voice voice = PianoVoice;
    voice.registers[4] = 0x7F;   // KSL: only bits 7-6 count
    voice.registers[5] = 0xD4;   // TL: only bits 5-0
    voice.registers[6] = 0x3A;   // C0 with both speakers on
    voice.registers[11] = 0xC0;
    voice.registers[12] = 0xFF;
    const BankFileContents contents = readRecords({{0, 128, 0, voice, {}, ""}});
    EXPECT_EQ(pairText(contents.records[0].instrument.first), "30 F0 F3 01 30 F1 F4 01 54 FF 0A +12");
}

TEST(Op2Reader, PercussionRecordsAreKeysFrom35)
{
    std::vector<Op2Record> records(175);
    records[128].name = "Acoustic Bass Drum";
    const BankFileContents contents = readRecords(records);
    for (uint32_t i = 0; i < 175; ++i)
        EXPECT_EQ(contents.records[i].slot, std::optional<uint16_t>(i < 128 ? i : 128 + 35 + (i - 128))) << i;
    EXPECT_EQ(contents.records[128].storedName, "Acoustic Bass Drum");
}

TEST(Op2Reader, DoubleVoiceIsFourOpWithTheHalvesSummed)
{
    // Voice 2 is 12 below with a detune of +32 steps: one semitone up again, DMX's octave on top.
    const BankFileContents contents = readRecords({{0x04, 128 + 32, 0, BrightVoice, EchoVoice, ""}});
    const SourceInstrument& instrument = contents.records[0].instrument;
    ASSERT_TRUE(instrument.fourOp);
    EXPECT_EQ(pairText(instrument.first), "21 A2 63 02 22 B3 74 00 88 42 0E +12");
    // Connection bit 1 on the second half: (op1 -> op2) + (op3 -> op4).
    EXPECT_EQ(pairText(instrument.second), "31 C4 55 00 32 D5 66 03 20 C1 07 +1");
    EXPECT_EQ(contents.records[0].remarks, "the second voice's detune of 32/32 semitone is rounded to 1");
}

TEST(Op2Reader, SmallDetuneIsDroppedSilently)
{
    const BankFileContents contents = readRecords({{0x04, 130, 0, BrightVoice, BrightVoice, ""}});
    const SourceInstrument& instrument = contents.records[0].instrument;
    ASSERT_TRUE(instrument.fourOp);  // the connection bit makes the second half differ
    EXPECT_EQ(instrument.second.fineTune, 12);
    EXPECT_EQ(instrument.second.feedbackConnection, 0x0F);
    EXPECT_EQ(contents.records[0].remarks, "");
}

TEST(Op2Reader, AdditiveFirstVoiceKeepsOnlyItself)
{
    Op2Voice additive = BrightVoice;
    additive.registers[6] = 0x0F;
    const BankFileContents contents = readRecords({{0x04, 128, 0, additive, EchoVoice, ""}});
    EXPECT_FALSE(contents.records[0].instrument.fourOp);
    EXPECT_EQ(contents.records[0].remarks, "second voice dropped: the first is additive");
}

TEST(Op2Reader, AdditiveSecondVoiceIsNoted)
{
    Op2Voice additive = EchoVoice;
    additive.registers[6] = 0x07;
    const BankFileContents contents = readRecords({{0x04, 128, 0, BrightVoice, additive, ""}});
    EXPECT_TRUE(contents.records[0].instrument.fourOp);
    EXPECT_EQ(contents.records[0].remarks, "the second voice's additive connection becomes FM in four-op form");
}

// A fixed note f sounds f + 12 whatever the key. On a percussion key (record 130 is key 37) a note
// below the lowest fixed mapping 20 is the drop from the key; on a program the rest goes to fineTune.
TEST(Op2Reader, FixedPitchIgnoresTheOffsetsAndMapsTheNoteAnOctaveUp)
{
    struct Case {
        uint32_t record;
        uint16_t flags;
        uint8_t fixedNote;
        uint8_t mapping;
        int firstTune;
        int secondTune;  // when double voice
    };
    const Case cases[] = {
        {130, 0x01, 60, 72, 0, 0},
        {130, 0x01, 8, 20, 0, 0},
        {130, 0x01, 115, 127, 0, 0},
        {130, 0x01, 4, 128 + 37 - 16, 0, 0},  // key 37 sounds note 16
        {130, 0x01, 200, 127, 85, 0},         // above the highest fixed mapping: the rest in fineTune
        {130, 0x05, 60, 72, 0, 0},            // both voices sound the fixed note
        {130, 0x05, 4, 128 + 37 - 16, 0, 0},
        {5, 0x01, 4, 20, -4, 0},              // a program has no key of its own to drop from
        {5, 0x05, 2, 20, -6, -6},
    };
    for (const Case& c : cases) {
        std::vector<Op2Record> records(175);
        records[c.record] = {c.flags, 128, c.fixedNote, PianoVoice, EchoVoice, "Side Stick"};
        const BankFileContents contents = readRecords(records);
        const BankFileRecord& record = contents.records[c.record];
        const std::string label = std::to_string(c.record) + " note " + std::to_string(c.fixedNote);
        EXPECT_EQ(record.instrument.noteMapping, c.mapping) << label;
        EXPECT_EQ(record.instrument.first.fineTune, c.firstTune) << label;
        EXPECT_EQ(record.instrument.fourOp, (c.flags & 0x04) != 0) << label;
        if (record.instrument.fourOp) {
            EXPECT_EQ(record.instrument.second.fineTune, c.secondTune) << label;
        }
    }
}

TEST(Op2Reader, OffsetsBeyondASignedByteAreClampedWithANote)
{
    Op2Voice far = PianoVoice;
    far.noteOffset = 300;
    const BankFileContents contents = readRecords({{0, 128, 0, far, {}, ""}});
    EXPECT_EQ(contents.records[0].instrument.first.fineTune, 127);
    EXPECT_EQ(contents.records[0].remarks, "a shift of 312 semitones is held as 127");
}

TEST(Op2Reader, FreedoomGenmidiHas175Records)
{
    std::ifstream in("/usr/share/games/doom/freedoom2.wad", std::ios::binary);
    if (!in)
        GTEST_SKIP() << "freedoom2.wad is not installed";
    const std::vector<uint8_t> wad{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::span<const uint8_t> lump;
    BankFormatError error;
    ASSERT_TRUE(findWadLump(wad, "freedoom2.wad", "GENMIDI", lump, error)) << error.text();
    // An exact copy: a read past the lump's end is caught by the sanitizers.
    const std::vector<uint8_t> genmidi(lump.begin(), lump.end());
    BankFileContents contents;
    ASSERT_TRUE(readOp2Bank(genmidi, "GENMIDI", contents, error)) << error.text();
    ASSERT_EQ(contents.records.size(), 175u);
    size_t fourOp = 0;
    for (const BankFileRecord& record : contents.records) {
        EXPECT_LE(record.instrument.first.feedbackConnection, 0x0F);
        EXPECT_FALSE(record.storedName.empty()) << record.record;
        fourOp += record.instrument.fourOp ? 1 : 0;
    }
    EXPECT_GT(fourOp, 0u);
    EXPECT_EQ(contents.records[174].slot, std::optional<uint16_t>(128 + 81));
}

} // namespace
