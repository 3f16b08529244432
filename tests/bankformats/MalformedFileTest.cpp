/*
 * Damages small valid bank files and checks that readBankFile refuses them, empties the contents
 * and reports where and why it stopped. validFile supplies one good image per format, and
 * withBytes and cutTo derive the damaged ones from it. staleContents fills the output beforehand,
 * so that a refused read which left old data in place would be noticed. The last tests cover the
 * words that name the formats and the slots that the melodic and drum variants give to the same
 * bytes.
 */
#include <gtest/gtest.h>

#include "tests/bankformats/BankFileWriters.h"
#include "tools/banks/BankFormatReader.h"

namespace {

const GtlBlock Block{0x01, 0x8F, 0xF2, 0xF4, 0x00, 0x08, 0x01, 0x06, 0xF2, 0xF7, 0x00};
// It must differ from Block, because a timbre with two identical halves is read as two-op and the
// four-op length would go untested.
const GtlBlock OtherBlock{0x31, 0x19, 0xF1, 0xB2, 0x00, 0x09, 0x31, 0x01, 0xC1, 0xD5, 0x00};
const SbInstrument Instrument{0x01, 0x01, 0x8F, 0x06, 0xF2, 0xF2, 0xF4, 0xF7, 0, 0, 0x08, 0, 0, 0, 0, 0};
const BnkOperator Operator{2, 1, 3, 15, 15, 1, 2, 4, 15, 0, 0, 0, 1};

// Formats that differ only in how records are placed share an image: both IBK variants use one
// file, and the three BNK variants another. The GTL image holds a two-op and a four-op timbre, so
// cuts fall inside both lengths.
std::vector<uint8_t> validFile(BankFormat format)
{
    switch (format) {
    case BankFormat::GlobalTimbreLibrary:
        return gtlFile({{0, 0, 0, Block, {}, 0}, {35, 127, 0, Block, OtherBlock, 0}});
    case BankFormat::DmxOp2: return op2File({});
    case BankFormat::AdlibBnk:
    case BankFormat::HmiMelodicBnk:
    case BankFormat::HmiPercussionBnk:
        return bnkFile(
            {{"A", 0, true, 0, 0, Operator, Operator, 0, 0}, {"B", 1, true, 0, 0, Operator, Operator, 0, 0}});
    case BankFormat::Ibk:
    case BankFormat::IbkPercussion: return ibkFile({{0, Instrument, "A"}});
    case BankFormat::Sbi: return sbiFile(Instrument, "A");
    }
    // Reached only for a value outside the cases above; an empty file then fails the check that
    // the whole file can be read.
    return {};
}

// Whatever was in the contents before a failed read is gone: a refused file produces nothing.
BankFileContents staleContents()
{
    BankFileContents contents;
    contents.records.resize(1);
    contents.remarks.push_back("stale");
    return contents;
}

TEST(MalformedBankFile, EveryCutShortFileIsRefused)
{
    // The uncut image is read first, which shows that the later refusals come from the cut and not
    // from a bad image.
    for (BankFormat format : AllBankFormats) {
        const std::vector<uint8_t> whole = validFile(format);
        const std::string name = "cut." + std::string(bankFormatWord(format));
        BankFileContents contents;
        BankFormatError error;
        ASSERT_TRUE(readBankFile(format, whole, name, contents, error)) << error.text();
        // An SBI may lack the two bytes of padding at its end.
        const size_t shortest = format == BankFormat::Sbi ? whole.size() - 2 : whole.size();
        for (size_t size = 0; size < whole.size(); ++size) {
            // A copy of exactly that size, so that a read past its end is caught by the sanitizers.
            const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(size));
            // Refilled for each cut, since the read before it has already replaced or cleared the
            // contents.
            contents = staleContents();
            const bool read = readBankFile(format, cut, name, contents, error);
            // Only SBI gets here, with 50 and 51 of its 52 bytes; for the other formats the
            // shortest readable size is the whole file, which the loop stops short of.
            if (size >= shortest) {
                EXPECT_TRUE(read) << name << " cut to " << size << ": " << error.text();
                continue;
            }
            ASSERT_FALSE(read) << name << " cut to " << size;
            EXPECT_TRUE(contents.records.empty() && contents.remarks.empty()) << name << " cut to " << size;
            EXPECT_EQ(error.fileName, name);
            // The offset is the cut itself when the data runs out inside a part, and may be larger
            // when a part would start beyond the end.
            EXPECT_GE(error.offset, size) << error.text();
        }
    }
}

// The file is taken by value, so the valid image stays intact for the next case. The bytes
// overwrite what is there and never lengthen the file, so at plus their count must stay within its
// size.
std::vector<uint8_t> withBytes(std::vector<uint8_t> file, size_t at, std::initializer_list<uint8_t> bytes)
{
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<long>(at));
    return file;
}

// Works on its own copy too; a size above the file's would pad it with zeros instead of cutting.
std::vector<uint8_t> cutTo(std::vector<uint8_t> file, size_t size)
{
    file.resize(size);
    return file;
}

TEST(MalformedBankFile, TheErrorNamesTheFileTheOffsetAndThePart)
{
    // Four signature bytes, 128 instruments of 16 bytes and 128 names of 9 make 3204 bytes.
    // Instrument 127 spans 2036-2051, so a cut at 2040 lands in it, and its name spans 3195-3203,
    // so a cut at 3200 lands there.
    const std::vector<uint8_t> ibk = validFile(BankFormat::Ibk);
    // After 8 signature bytes come 175 records of 36 bytes, so the names start at 8 + 175 * 36 =
    // 6308. Record 2 spans 80-115, which is where a cut at 100 falls.
    const std::vector<uint8_t> op2 = validFile(BankFormat::DmxOp2);
    // A 28-byte header, two 12-byte name entries and two 30-byte instruments make 112 bytes, with
    // the instruments starting at 52. The index at offset 28 picks one of them: 65535 gives 52 +
    // 65535 * 30 = 1966102, and 2 gives 112, exactly the end of the file.
    const std::vector<uint8_t> bnk = validFile(BankFormat::AdlibBnk);
    const std::vector<uint8_t> sbi = validFile(BankFormat::Sbi);
    // One timbre at offset 8: length 14, transpose, then the block.
    const std::vector<uint8_t> gtl = gtlFile({{0, 0, 0, Block, {}, 0}});
    struct Case {
        BankFormat format;
        std::vector<uint8_t> file;
        const char* error;
    };
    // Numbers in the files are little-endian, so 00 10 00 00 is offset 4096. Errors inside a WAD
    // lump count from the start of the WAD: the lump begins at 12, so its byte 6308 is reported as
    // 6320.
    const Case cases[] = {
        {BankFormat::Ibk, {}, "x: offset 0: file ends before the signature"},
        {BankFormat::Ibk, cutTo(ibk, 2040), "x: offset 2040: file ends inside instrument 127"},
        {BankFormat::Ibk, cutTo(ibk, 3200), "x: offset 3200: file ends inside the name of instrument 127"},
        {BankFormat::Ibk, withBytes(ibk, 3, {0x1B}), "x: offset 0: no IBK signature"},
        {BankFormat::DmxOp2, withBytes(op2, 0, {'#', 'O', 'P', 'L', '_', 'I', 'I', 'I'}),
         "x: offset 0: no #OPL_II# signature"},
        {BankFormat::DmxOp2, cutTo(op2, 100), "x: offset 100: file ends inside record 2"},
        {BankFormat::DmxOp2, cutTo(op2, 6308), "x: offset 6308: file ends before the name of record 0"},
        {BankFormat::DmxOp2, wadFile({{"DMXGUS", {1, 2}}}), "x: offset 14: the WAD has no lump named GENMIDI"},
        {BankFormat::DmxOp2, wadFile({{"GENMIDI", cutTo(op2, 6308)}}),
         "x: offset 6320: in the GENMIDI lump at offset 12: lump ends before the name of record 0"},
        {BankFormat::GlobalTimbreLibrary, {0, 0}, "x: offset 2: file ends inside timbre list entry 0"},
        {BankFormat::GlobalTimbreLibrary, {0, 0, 8, 0, 0, 0, 0xFF},
         "x: offset 7: file ends inside the timbre list, before its FF FF end"},
        {BankFormat::GlobalTimbreLibrary, withBytes(gtl, 2, {0x00, 0x10, 0, 0}),
         "x: offset 4096: timbre 0 (bank 0 patch 0) lies past the end of the file (22 bytes)"},
        {BankFormat::GlobalTimbreLibrary, withBytes(gtl, 2, {0xFF, 0xFF, 0xFF, 0xFF}),
         "x: offset 4294967295: timbre 0 (bank 0 patch 0) lies past the end of the file (22 bytes)"},
        {BankFormat::GlobalTimbreLibrary, withBytes(gtl, 8, {5, 0}),
         "x: offset 8: timbre 0 (bank 0 patch 0) has length 5, less than the 14 of a timbre"},
        {BankFormat::GlobalTimbreLibrary, withBytes(gtl, 8, {25, 0}),
         "x: offset 22: file ends inside timbre 0 (bank 0 patch 0)"},
        {BankFormat::AdlibBnk, cutTo(bnk, 20), "x: offset 20: file ends inside the header"},
        {BankFormat::AdlibBnk, withBytes(bnk, 2, {'A', 'D', 'L', 'I', 'B', '_'}), "x: offset 2: no ADLIB- signature"},
        {BankFormat::AdlibBnk, withBytes(bnk, 10, {0xFF, 0xFF}),
         "x: offset 112: file ends inside the name list of 65535 records"},
        {BankFormat::AdlibBnk, withBytes(bnk, 12, {0xFF, 0xFF, 0xFF, 0xFF}),
         "x: offset 4294967295: the name list of 2 records lies past the end of the file (112 bytes)"},
        {BankFormat::HmiMelodicBnk, withBytes(bnk, 28, {0xFF, 0xFF}),
         "x: offset 1966102: instrument 0 (A) lies past the end of the file (112 bytes)"},
        {BankFormat::HmiMelodicBnk, withBytes(bnk, 28, {2, 0}),
         "x: offset 112: file ends before instrument 0 (A)"},
        {BankFormat::Sbi, cutTo(sbi, 49), "x: offset 49: file ends inside the instrument"},
        {BankFormat::Sbi, cutTo(sbi, 20), "x: offset 20: file ends inside the name"},
        {BankFormat::Sbi, withBytes(sbi, 3, {0x1B}), "x: offset 0: no SBI signature"},
    };
    for (const Case& c : cases) {
        BankFileContents contents = staleContents();
        BankFormatError error;
        EXPECT_FALSE(readBankFile(c.format, c.file, "x", contents, error)) << c.error;
        // The whole text is compared, so a change of wording in a reader has to be made here as
        // well.
        EXPECT_EQ(error.text(), c.error);
        EXPECT_TRUE(contents.records.empty() && contents.remarks.empty()) << c.error;
    }
}

TEST(BankFormatWords, EachFormatHasAWordThatNamesIt)
{
    for (BankFormat format : AllBankFormats) {
        EXPECT_FALSE(bankFormatWord(format).empty());
        // The round trip also proves the words distinct: if two formats shared one, at least one
        // of them would come back as the other.
        EXPECT_EQ(bankFormatFromWord(bankFormatWord(format)), std::optional<BankFormat>(format));
    }
    EXPECT_FALSE(bankFormatFromWord("wav"));
}

TEST(BankFormatWords, TheDrumVariantsPlaceRecordsOnKeys)
{
    const std::vector<uint8_t> ibk = validFile(BankFormat::Ibk);
    const std::vector<uint8_t> bnk = validFile(BankFormat::AdlibBnk);
    struct Case {
        BankFormat format;
        // A reference is enough, because both images are declared before the table and outlive it.
        const std::vector<uint8_t>& file;
        std::optional<uint16_t> slot;
    };
    // Slots 0-127 are programs and 128 + key is a drum, so the first record lands on program 0 or
    // on key 0 at slot 128. Read as plain AdLib BNK, the same bytes give it no slot.
    const Case cases[] = {
        {BankFormat::Ibk, ibk, 0},           {BankFormat::IbkPercussion, ibk, 128},
        {BankFormat::HmiMelodicBnk, bnk, 0}, {BankFormat::HmiPercussionBnk, bnk, 128},
        {BankFormat::AdlibBnk, bnk, std::nullopt},
    };
    for (const Case& c : cases) {
        BankFileContents contents;
        BankFormatError error;
        ASSERT_TRUE(readBankFile(c.format, c.file, "x", contents, error)) << error.text();
        ASSERT_FALSE(contents.records.empty());
        EXPECT_EQ(contents.records[0].slot, c.slot) << bankFormatWord(c.format);
    }
}

} // namespace
