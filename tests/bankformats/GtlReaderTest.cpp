/*
 * Builds timbre libraries in memory with gtlFile, reads them back through readGlobalTimbreLibrary
 * and compares the records with values worked out by hand. Tests that supply timbres go through
 * readTimbres, which checks that the read succeeded and gave one record per timbre, so records can
 * be indexed in the order the timbres were listed. The expected register text gives 20 60 80 E0 of
 * the modulator, the same four of the carrier, both 40 values, C0 and the fine tune.
 */
#include <gtest/gtest.h>

#include "tests/bankformats/BankFileWriters.h"
#include "tools/banks/BankFormatGtl.h"

namespace {

// Blocks are modulator 20 40 60 80 E0, C0, carrier 20 40 60 80 E0.
const GtlBlock Piano{0x01, 0x8F, 0xF2, 0xF4, 0x00, 0x08, 0x01, 0x06, 0xF2, 0xF7, 0x00};
const GtlBlock Kick{0x10, 0x44, 0xF8, 0x77, 0x02, 0x38, 0x11, 0x00, 0xF3, 0x06, 0x00};
const GtlBlock StringsLow{0x31, 0x8F, 0xF1, 0xB2, 0x00, 0x08, 0x11, 0x83, 0xF1, 0xAF, 0x00};
const GtlBlock StringsHigh{0x31, 0x19, 0xF1, 0xB2, 0x00, 0x09, 0x31, 0x01, 0xC1, 0xD5, 0x00};

// This helper returns a value, and gtest's fatal ASSERT macros compile only in functions returning
// void, so its checks are EXPECTs.
BankFileContents readTimbres(const std::vector<GtlTimbre>& timbres)
{
    const std::vector<uint8_t> file = gtlFile(timbres);
    BankFileContents contents;
    BankFormatError error;
    EXPECT_TRUE(readGlobalTimbreLibrary(file, "sample.ad", contents, error)) << error.text();
    EXPECT_EQ(contents.records.size(), timbres.size());
    return contents;
}

TEST(GtlReader, MelodicPercussionAndCustomBanks)
{
    const BankFileContents contents = readTimbres({
        {0, 0, 0, Piano, {}, 0},
        {35, 127, 16, Kick, {}, 0},    // bank 127: patch is the drum key
        {3, 5, 0, Piano, {}, 0},       // a custom bank has no slot
    });
    const BankFileRecord& piano = contents.records[0];
    EXPECT_EQ(pairText(piano.instrument.first), "01 F2 F4 00 01 F2 F7 00 8F 06 08 +0");
    EXPECT_EQ(piano.slot, std::optional<uint16_t>(0));
    // A list entry takes six bytes and the FF FF end mark two, so with three entries the first
    // timbre starts at 3 * 6 + 2 = 20.
    EXPECT_EQ(piano.offset, 3u * 6 + 2);
    EXPECT_EQ(piano.instrument.name, "sample.ad timbre 0 bank 0 patch 0");

    const BankFileRecord& kick = contents.records[1];
    EXPECT_EQ(pairText(kick.instrument.first), "10 F8 77 02 11 F3 06 00 44 00 08 +0");  // C0 speaker bits dropped
    EXPECT_EQ(kick.slot, std::optional<uint16_t>(128 + 35));
    EXPECT_EQ(kick.instrument.noteMapping, 16);  // key 35 sounds note 51

    const BankFileRecord& custom = contents.records[2];
    // A timbre without a slot still yields a record, and its bank and patch numbers stay readable
    // there.
    EXPECT_FALSE(custom.slot);
    EXPECT_EQ(custom.timbreBank, 5);
    EXPECT_EQ(custom.timbrePatch, 3);
    EXPECT_TRUE(contents.remarks.empty());
    for (const BankFileRecord& record : contents.records)
        EXPECT_EQ(record.remarks, "") << record.record;
}

TEST(GtlReader, TransposeIsSignedSemitonesOnTheKey)
{
    const BankFileContents contents = readTimbres({
        {0, 0, -12, Piano, {}, 0},
        {1, 0, 24, Piano, {}, 0},
        {2, 0, 19, Piano, {}, 0},
    });
    // A drop of n semitones is held as 128 + n, so -12 becomes 140, while a small rise is held as
    // itself. Mappings from 20 to 127 mean fixed notes, so a rise of 24 has to go to fineTune and
    // 19 is the largest that fits.
    EXPECT_EQ(contents.records[0].instrument.noteMapping, 140);
    EXPECT_EQ(contents.records[0].instrument.first.fineTune, 0);
    EXPECT_EQ(contents.records[1].instrument.noteMapping, 0);  // 24 is past what a mapping raises
    EXPECT_EQ(contents.records[1].instrument.first.fineTune, 24);
    EXPECT_EQ(contents.records[2].instrument.noteMapping, 19);
}

TEST(GtlReader, TwentyFiveByteTimbresAreFourOp)
{
    const BankFileContents contents = readTimbres({{0, 0, -1, StringsLow, StringsHigh, 0}});
    const SourceInstrument& strings = contents.records[0].instrument;
    ASSERT_TRUE(strings.fourOp);
    EXPECT_EQ(pairText(strings.first), "31 F1 B2 00 11 F1 AF 00 8F 83 08 +0");
    EXPECT_EQ(pairText(strings.second), "31 F1 B2 00 31 C1 D5 00 19 01 09 +0");
    EXPECT_EQ(strings.noteMapping, 129);
    ASSERT_EQ(contents.remarks.size(), 1u);
    // Length and transpose fill bytes 0-2 and the first block bytes 3-13, which puts the second
    // block at 14-24. The remark counts timbres over the whole file, so it belongs to the contents
    // and not to a record.
    EXPECT_EQ(contents.remarks[0],
              "1 four-op timbres read with operators 3 and 4 in bytes 14-24, a layout not yet confirmed by real files");
}

TEST(GtlReader, FourOpTimbreWithIdenticalHalvesIsTwoOp)
{
    const BankFileContents contents = readTimbres({{0, 0, 0, Piano, Piano, 0}});
    // The length of 25 alone does not make a timbre four-op: the two blocks must also differ.
    EXPECT_FALSE(contents.records[0].instrument.fourOp);
    EXPECT_EQ(contents.records[0].remarks, "its two halves are identical: kept as two-op");
}

TEST(GtlReader, TheLengthFieldStepsOverUnknownBytes)
{
    // A 16-byte two-op timbre and a 27-byte four-op one: the extra bytes are skipped, and noted.
    const BankFileContents contents = readTimbres({{0, 0, 0, Piano, {}, 2}, {1, 0, 0, StringsLow, StringsHigh, 2}});
    EXPECT_EQ(pairText(contents.records[0].instrument.first), "01 F2 F4 00 01 F2 F7 00 8F 06 08 +0");
    // Length 16 is more than a two-op timbre's 14 but short of the 25 that a second block needs.
    EXPECT_FALSE(contents.records[0].instrument.fourOp);
    EXPECT_EQ(contents.records[0].remarks, "length 16: bytes past the 14 read are ignored");
    EXPECT_TRUE(contents.records[1].instrument.fourOp);
    EXPECT_EQ(contents.records[1].remarks, "length 27: bytes past the 25 read are ignored");
}

TEST(GtlReader, TheFirstTimbreForASlotKeepsIt)
{
    const BankFileContents contents = readTimbres({
        {7, 0, 0, Piano, {}, 0},
        {7, 0, 0, Kick, {}, 0},
        {200, 0, 0, Kick, {}, 0},
        {200, 127, 0, Kick, {}, 0},
    });
    EXPECT_EQ(contents.records[0].slot, std::optional<uint16_t>(7));
    EXPECT_FALSE(contents.records[1].slot);
    EXPECT_EQ(contents.records[1].remarks, "a second timbre for bank 0 patch 7: the first one keeps the slot");
    EXPECT_FALSE(contents.records[2].slot);
    EXPECT_EQ(contents.records[2].remarks, "patch 200 is no General MIDI number");
    // In bank 127 the patch is a key, and 200 is past the last key, 127, so there is no percussion
    // slot for it either.
    EXPECT_FALSE(contents.records[3].slot);
}

TEST(GtlReader, AnEmptyListIsAnEmptyBank)
{
    // The end mark stands where the first list entry would be, so the list closes before any
    // timbre is named.
    const std::vector<uint8_t> file{0xFF, 0xFF};
    BankFileContents contents;
    BankFormatError error;
    ASSERT_TRUE(readGlobalTimbreLibrary(file, "empty.ad", contents, error)) << error.text();
    EXPECT_TRUE(contents.records.empty());
}

} // namespace
