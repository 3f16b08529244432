/*
 * Builds small .BNK files in memory and reads them with two readers that take the same layout
 * differently. The AdLib reader leaves out records flagged unused and gives no slots, while the
 * HMI reader keeps every record and derives the slot from its data index. Both pack the one-byte
 * operator fields into register bytes, which are compared as text in pairText's order.
 */
#include <gtest/gtest.h>

#include "tests/bankformats/BankFileWriters.h"
#include "tools/banks/BankFormatAdlibBnk.h"
#include "tools/banks/BankFormatHmi.h"

namespace {

// ksl, mult, feedback, attack, sustain, eg, decay, release, tl, am, vib, ksr, con. The modulator's
// "con" of 1 is AdLib's FM switch: connection bit 0.
const BnkOperator PianoModulator{2, 1, 3, 15, 15, 1, 2, 4, 15, 0, 0, 0, 1};
const BnkOperator PianoCarrier{1, 3, 7, 10, 3, 1, 5, 7, 5, 1, 1, 0, 0};  // its feedback and con are unused
// Modulator flags are eg 20 + mult 1 = 21, and its level byte is ksl 2 << 6 with tl 15 = 8F. The
// carrier's am, vib and eg with mult 3 give E3. The 06 is feedback 3 << 1 with bit 0 clear,
// because "con" is 1.
const char* const PianoPair = "21 F2 F4 01 E3 A5 37 02 8F 45 06 +0";

// Instruments made here differ only in name and data index, so a test can change just the field it
// is about.
BnkInstrument piano(const std::string& name, uint16_t dataIndex)
{
    return {name, dataIndex, true, 0, 0, PianoModulator, PianoCarrier, 1, 2};
}

TEST(AdlibBnkReader, OperatorFieldsArePackedIntoRegisters)
{
    // Several values are too wide for their fields: ksl 7 is cut to 3 and mult 1F to F, while am 5
    // and vib 9 count as plain set flags.
    BnkInstrument organ{"ORGAN", 1, true, 0, 0, {7, 0x1F, 0, 1, 2, 0, 3, 4, 0xFF, 5, 9, 1, 0}, PianoCarrier, 0, 0};
    const std::vector<uint8_t> file = bnkFile({piano("PIANO1", 0), organ});
    BankFileContents contents;
    BankFormatError error;
    ASSERT_TRUE(readAdlibBnk(file, "standard.bnk", contents, error)) << error.text();
    // The size is asserted, not just expected, because the lines below index into the records.
    ASSERT_EQ(contents.records.size(), 2u);
    EXPECT_EQ(pairText(contents.records[0].instrument.first), PianoPair);
    EXPECT_EQ(contents.records[0].storedName, "PIANO1");
    EXPECT_EQ(contents.records[0].instrument.name, "standard.bnk instrument 0 (PIANO1)");
    // The data starts after the 28-byte header and two 12-byte name entries, at 52, and this
    // instrument has data record 0.
    EXPECT_EQ(contents.records[0].offset, 28u + 2 * 12);
    // Flags that are not 0 set their bit, fields are cut to their width, and "con" 0 is additive.
    EXPECT_EQ(pairText(contents.records[1].instrument.first), "DF 13 24 00 E3 A5 37 00 FF 45 01 +0");
    for (const BankFileRecord& record : contents.records) {
        EXPECT_FALSE(record.slot);  // a library of names, not a bank of programs
        EXPECT_FALSE(record.instrument.fourOp);
        EXPECT_EQ(record.remarks, "");
    }
    EXPECT_TRUE(contents.remarks.empty());
}

TEST(AdlibBnkReader, UnusedRecordsAreLeftOutAndTheCountIsChecked)
{
    BnkInstrument spare = piano("SPARE", 1);
    spare.used = false;
    std::vector<uint8_t> file = bnkFile({piano("PIANO1", 0), spare, piano("PIANO2", 2)});
    // The count in use follows the two version bytes and the six-byte signature, so its low byte
    // is at 8. The writer had put 2 there; the mismatch yields a remark and the reading still
    // succeeds.
    file[8] = 3;  // the header claims three in use
    BankFileContents contents;
    BankFormatError error;
    ASSERT_TRUE(readAdlibBnk(file, "standard.bnk", contents, error)) << error.text();
    ASSERT_EQ(contents.records.size(), 2u);
    EXPECT_EQ(contents.records[0].storedName, "PIANO1");
    EXPECT_EQ(contents.records[1].storedName, "PIANO2");
    // The record number is the place in the file, 2, not the place among the records kept, which
    // is 1.
    EXPECT_EQ(contents.records[1].record, 2u);
    ASSERT_EQ(contents.remarks.size(), 1u);
    EXPECT_EQ(contents.remarks[0], "the header counts 3 records in use, 2 are flagged");
}

TEST(AdlibBnkReader, PercussiveRecordsAreReadAsMelodicPairs)
{
    BnkInstrument snare = piano("SNARE", 0);
    // Only the mode and the voice number change. The operator bytes are still the piano's, so the
    // same pair is expected, with a remark.
    snare.mode = 1;
    snare.percussionVoice = 7;
    const std::vector<uint8_t> file = bnkFile({snare});
    BankFileContents contents;
    BankFormatError error;
    ASSERT_TRUE(readAdlibBnk(file, "drums.bnk", contents, error)) << error.text();
    ASSERT_EQ(contents.records.size(), 1u);
    EXPECT_EQ(pairText(contents.records[0].instrument.first), PianoPair);
    EXPECT_EQ(contents.records[0].remarks, "percussive record (rhythm voice 7) read as a melodic pair");
}

TEST(HmiBnkReader, TheDataIndexIsTheProgramOrTheKey)
{
    // Names sorted alphabetically, data in program order; the used flag does not matter.
    BnkInstrument unused = piano("AAA", 2);
    unused.used = false;
    const std::vector<uint8_t> file =
        bnkFile({unused, piano("BASS", 1), piano("PIANO", 0), piano("ZZZ", 130), piano("ALSO0", 0)});
    for (BankRole role : {BankRole::Melodic, BankRole::Percussion}) {
        // The same file is read in both roles. Percussion slots start at 128, so data index 2 is
        // slot 2 as melodic and slot 130 as percussion.
        const uint16_t base = role == BankRole::Melodic ? 0 : 128;
        BankFileContents contents;
        BankFormatError error;
        ASSERT_TRUE(readHmiBnk(file, "melodic.bnk", role, contents, error)) << error.text();
        ASSERT_EQ(contents.records.size(), 5u);
        // Records come in the order of the names, not of the data, so the first one has data index
        // 2. Its cleared used flag doesn't cost it the slot.
        EXPECT_EQ(contents.records[0].slot, std::optional<uint16_t>(base + 2));
        EXPECT_EQ(contents.records[1].slot, std::optional<uint16_t>(base + 1));
        EXPECT_EQ(contents.records[2].slot, std::optional<uint16_t>(base + 0));
        // 130 is past 127, the highest program or key. The record is kept, but without a slot.
        EXPECT_FALSE(contents.records[3].slot);
        EXPECT_EQ(contents.records[3].remarks, "data index 130 is no General MIDI number");
        // PIANO comes before ALSO0 in the file and has already taken the slot of data index 0.
        EXPECT_FALSE(contents.records[4].slot);
        EXPECT_EQ(contents.records[4].remarks, "a second name for data index 0: the first one keeps the slot");
        EXPECT_EQ(pairText(contents.records[2].instrument.first), PianoPair);
    }
}

} // namespace
