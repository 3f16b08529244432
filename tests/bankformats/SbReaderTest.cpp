/*
 * Checks the two Sound Blaster formats, the IBK bank of 128 instruments and the SBI file of one,
 * which share the same 16-byte instrument. Images come from ibkFile and sbiFile, and the tests
 * compare registers, slots, names, note mappings and remarks after reading. withExtension varies
 * the bytes behind the registers, and those cases run through SBI because a file with a single
 * instrument is enough to show them.
 */
#include <gtest/gtest.h>

#include "tests/bankformats/BankFileWriters.h"
#include "tools/banks/BankFormatIbk.h"
#include "tools/banks/BankFormatSbi.h"

namespace {

// Modulator and carrier 20, 40, 60, 80, E0, then C0 (with speaker bits), percussion voice,
// transpose, drum pitch, padding.
const SbInstrument Piano{0x01, 0x01, 0x8F, 0x06, 0xF2, 0xF2, 0xF4, 0xF7, 0x00, 0x00, 0x38, 0, 0, 0, 0, 0};
// Piano interleaves modulator and carrier, while this text lists one operator after the other with
// both 40 values behind them. C0 is 38 in the file and 08 here, because the speaker bits 30 are
// dropped.
const char* const PianoPair = "01 F2 F4 00 01 F2 F7 00 8F 06 08 +0";

// Changes bytes 11-13 and leaves the registers alone, so a test can expect the sound of Piano with
// another pitch. The cast stores a negative transpose as its two's complement byte: -12 is written
// as F4.
SbInstrument withExtension(uint8_t percussionVoice, int8_t transpose, uint8_t drumPitch)
{
    SbInstrument instrument = Piano;
    instrument[11] = percussionVoice;
    instrument[12] = static_cast<uint8_t>(transpose);
    instrument[13] = drumPitch;
    return instrument;
}

TEST(IbkReader, InstrumentsAreProgramsAndEmptyPlacesAreLeftOut)
{
    // Places 0, 5 and 127 are filled, which covers both ends of the bank and leaves gaps, so a
    // record's index differs from its slot.
    const std::vector<uint8_t> file = ibkFile({{0, Piano, "PIANO1"}, {5, withExtension(0, -12, 0), "ABCDEFGHI"},
                                               {127, withExtension(0, 7, 0), ""}});
    BankFileContents contents;
    BankFormatError error;
    ASSERT_TRUE(readIbk(file, "game.ibk", BankRole::Melodic, contents, error)) << error.text();
    ASSERT_EQ(contents.records.size(), 3u);
    const BankFileRecord& piano = contents.records[0];
    EXPECT_EQ(pairText(piano.instrument.first), PianoPair);
    EXPECT_EQ(piano.slot, std::optional<uint16_t>(0));
    EXPECT_EQ(piano.storedName, "PIANO1");
    EXPECT_EQ(piano.instrument.name, "game.ibk instrument 0 (PIANO1)");
    EXPECT_EQ(piano.instrument.noteMapping, 0);

    EXPECT_EQ(contents.records[1].slot, std::optional<uint16_t>(5));
    EXPECT_EQ(contents.records[1].storedName, "ABCDEFGHI");  // nine letters leave no room for a NUL
    // A transpose of -12 is held as 128 + 12, while the +7 of the last instrument is held as plain
    // 7.
    EXPECT_EQ(contents.records[1].instrument.noteMapping, 140);
    // Four signature bytes and then 16 per instrument put place 5 at offset 84; the offset follows
    // the place in the file, not the index of the record.
    EXPECT_EQ(contents.records[1].offset, 4u + 5 * 16);
    EXPECT_EQ(contents.records[2].slot, std::optional<uint16_t>(127));
    EXPECT_EQ(contents.records[2].instrument.noteMapping, 7);
    // With no stored name, the parentheses are left out as well.
    EXPECT_EQ(contents.records[2].instrument.name, "game.ibk instrument 127");
    ASSERT_EQ(contents.remarks.size(), 1u);
    // 128 places less the three filled ones; they are reported once for the file and not one by
    // one.
    EXPECT_EQ(contents.remarks[0], "125 empty instruments left out");
}

TEST(IbkReader, ADrumBankPutsInstrumentNOnKeyN)
{
    const std::vector<uint8_t> file = ibkFile({{35, Piano, "KICK"}, {127, Piano, ""}});
    BankFileContents contents;
    BankFormatError error;
    ASSERT_TRUE(readIbk(file, "drums.ibk", BankRole::Percussion, contents, error)) << error.text();
    ASSERT_EQ(contents.records.size(), 2u);
    EXPECT_EQ(contents.records[0].slot, std::optional<uint16_t>(128 + 35));
    // Key 127 gives 128 + 127 = 255, the highest slot there is.
    EXPECT_EQ(contents.records[1].slot, std::optional<uint16_t>(255));
}

TEST(SbInstrument, PercussionVoiceDrumPitchAndTranspose)
{
    struct Case {
        uint8_t percussionVoice;
        int8_t transpose;
        uint8_t drumPitch;
        uint8_t mapping;
        int fineTune;
        const char* remarks;
    };
    // A percussion voice with a drum pitch sounds a fixed note, pitch plus transpose: 50 - 2 = 48.
    // Fixed mappings start at 20, so pitch 12 is held as 20 with a fine tune of 12 - 20 = -8.
    const Case cases[] = {
        {0, 0, 0, 0, 0, ""},
        {0, 3, 60, 3, 0, ""},  // a melodic instrument ignores the drum pitch
        {6, 0, 36, 36, 0, "percussion voice 6 read as a melodic pair"},
        {8, -2, 50, 48, 0, "percussion voice 8 read as a melodic pair"},  // the drum pitch is transposed
        {9, 5, 0, 5, 0, "percussion voice 9 read as a melodic pair"},     // no pitch: the key, transposed
        {10, 0, 12, 20, -8, "percussion voice 10 read as a melodic pair"},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> file = sbiFile(withExtension(c.percussionVoice, c.transpose, c.drumPitch), "X");
        BankFileContents contents;
        BankFormatError error;
        ASSERT_TRUE(readSbi(file, "one.sbi", contents, error)) << error.text();
        ASSERT_EQ(contents.records.size(), 1u);
        const BankFileRecord& record = contents.records[0];
        // The label goes through int because a uint8_t would be printed as a character.
        EXPECT_EQ(record.instrument.noteMapping, c.mapping) << int{c.drumPitch};
        EXPECT_EQ(record.instrument.first.fineTune, c.fineTune) << int{c.drumPitch};
        EXPECT_EQ(record.remarks, c.remarks) << int{c.drumPitch};
    }
}

TEST(SbiReader, PaddingMayBeMissingAndEitherSignatureEndIsRead)
{
    // Four signature bytes, a 32-byte name and the 16-byte instrument make 52. The name given has
    // 33 letters, so its last dot is lost and no NUL ends the field.
    const std::vector<uint8_t> full = sbiFile(Piano, "Grand Piano with a long name ....");
    ASSERT_EQ(full.size(), 52u);
    struct Case {
        size_t size;
        uint8_t signatureEnd;
    };
    // The last two bytes are padding, so 50 is the smallest size that must still be read.
    for (const Case& c : {Case{52, 0x1A}, Case{51, 0x1A}, Case{50, 0x1A}, Case{52, 0x1D}}) {
        std::vector<uint8_t> file(full.begin(), full.begin() + static_cast<long>(c.size));
        file[3] = c.signatureEnd;
        BankFileContents contents;
        BankFormatError error;
        ASSERT_TRUE(readSbi(file, "piano.sbi", contents, error)) << c.size << ": " << error.text();
        ASSERT_EQ(contents.records.size(), 1u);
        EXPECT_EQ(pairText(contents.records[0].instrument.first), PianoPair);
        // The file says nothing of a program or key, so the record has no slot.
        EXPECT_FALSE(contents.records[0].slot);
        EXPECT_EQ(contents.records[0].storedName, "Grand Piano with a long name ...");  // 32 bytes
    }
}

} // namespace
