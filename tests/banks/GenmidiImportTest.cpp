#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/banks/BankSources.h"
#include "tools/banks/GenmidiImport.h"
#include "tools/banks/WadLumps.h"

namespace {

void appendU32(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

using Lump = std::pair<std::string, std::vector<uint8_t>>;

// Header, the lumps' bytes one after another, then the directory.
std::vector<uint8_t> wadOf(const std::vector<Lump>& lumps)
{
    std::vector<uint8_t> data;
    std::vector<uint8_t> directory;
    for (const Lump& lump : lumps) {
        appendU32(directory, static_cast<uint32_t>(12 + data.size()));
        appendU32(directory, static_cast<uint32_t>(lump.second.size()));
        for (size_t i = 0; i < 8; ++i)
            directory.push_back(i < lump.first.size() ? static_cast<uint8_t>(lump.first[i]) : 0);
        data.insert(data.end(), lump.second.begin(), lump.second.end());
    }
    std::vector<uint8_t> wad = {'P', 'W', 'A', 'D'};
    appendU32(wad, static_cast<uint32_t>(lumps.size()));
    appendU32(wad, static_cast<uint32_t>(12 + data.size()));
    wad.insert(wad.end(), data.begin(), data.end());
    wad.insert(wad.end(), directory.begin(), directory.end());
    return wad;
}

TEST(WadLumps, FindsTheLastLumpOfTheName)
{
    const std::vector<uint8_t> wad =
        wadOf({{"MAP01", {1}}, {"GENMIDIX", {2}}, {"GENMIDI", {3, 4}}, {"GENMIDI", {5, 6, 7}}, {"ENDOOM", {8}}});
    std::span<const uint8_t> lump;
    std::string error;
    ASSERT_TRUE(findWadLump(wad, "GENMIDI", lump, error)) << error;
    EXPECT_EQ(std::vector<uint8_t>(lump.begin(), lump.end()), (std::vector<uint8_t>{5, 6, 7}));
    ASSERT_TRUE(findWadLump(wad, "GENMIDIX", lump, error)) << error;  // an 8-letter name has no NUL
    EXPECT_EQ(lump.size(), 1u);
}

// A WAD of one three-byte lump at offset 12, directory at 15, given field by field so that the
// header and the directory can lie.
std::vector<uint8_t> rawWad(const char* ident, uint32_t count, uint32_t directoryOffset, uint32_t lumpOffset,
                            uint32_t lumpSize)
{
    std::vector<uint8_t> wad(ident, ident + 4);
    appendU32(wad, count);
    appendU32(wad, directoryOffset);
    wad.insert(wad.end(), {1, 2, 3});
    appendU32(wad, lumpOffset);
    appendU32(wad, lumpSize);
    for (char c : std::string("GENMIDI\0", 8))
        wad.push_back(static_cast<uint8_t>(c));
    return wad;
}

TEST(WadLumps, RefusesWhatLiesOutsideTheFile)
{
    const std::vector<uint8_t> good = rawWad("IWAD", 1, 15, 12, 3);
    std::span<const uint8_t> lump;
    std::string error;
    ASSERT_TRUE(findWadLump(good, "GENMIDI", lump, error)) << error;
    struct BadCase {
        std::vector<uint8_t> wad;
        const char* message;
    };
    const BadCase cases[] = {
        {std::vector<uint8_t>(good.begin(), good.begin() + 5), "not a WAD file"},
        {rawWad("JUNK", 1, 15, 12, 3), "not a WAD file"},
        {rawWad("PWAD", 1, 32, 12, 3), "directory lies outside the file"},
        {rawWad("PWAD", 0x10000000, 15, 12, 3), "directory lies outside the file"},
        {rawWad("PWAD", 1, 15, 0xFFFFFFF0, 0x20), "lump GENMIDI lies outside the file"},  // would wrap in 32 bits
        {rawWad("PWAD", 1, 15, 12, 32), "lump GENMIDI lies outside the file"},
        {wadOf({{"DMXGUS", {1}}}), "no lump named GENMIDI"},
    };
    for (const BadCase& c : cases) {
        EXPECT_FALSE(findWadLump(c.wad, "GENMIDI", lump, error)) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

constexpr size_t GenmidiBytes = 8 + 175 * 36 + 175 * 32;

struct VoiceBytes {
    uint8_t bytes[16];
};

// A lump whose records are all silent but those a test fills in.
struct GenmidiBuilder {
    std::vector<uint8_t> lump = std::vector<uint8_t>(GenmidiBytes, 0);

    GenmidiBuilder()
    {
        std::memcpy(lump.data(), "#OPL_II#", 8);
        for (size_t i = 0; i < 175; ++i)
            for (size_t voice = 0; voice < 2; ++voice) {
                lump[8 + i * 36 + 4 + voice * 16 + 5] = 0x3F;
                lump[8 + i * 36 + 4 + voice * 16 + 12] = 0x3F;
            }
    }

    void record(size_t i, uint16_t flags, uint8_t fixedNote, const VoiceBytes& first, const VoiceBytes& second,
                const char* name)
    {
        uint8_t* r = lump.data() + 8 + i * 36;
        r[0] = static_cast<uint8_t>(flags);
        r[1] = static_cast<uint8_t>(flags >> 8);
        r[2] = 128;
        r[3] = fixedNote;
        std::memcpy(r + 4, first.bytes, 16);
        std::memcpy(r + 20, second.bytes, 16);
        std::strncpy(reinterpret_cast<char*>(lump.data() + 8 + 175 * 36 + i * 32), name, 32);
    }
};

//                       mod 20 60 80 E0, KSL, TL, C0, car 20 60 80 E0, KSL, TL, -, offset
const VoiceBytes FmVoice = {{0x01, 0xF2, 0x34, 0x00, 0x40, 0x10, 0x3A, 0x01, 0xF2, 0x50, 0x00, 0x80, 0x05, 0, 0xF4, 0xFF}};
const VoiceBytes SecondVoice = {{0x02, 0xF3, 0x35, 0x01, 0x00, 0x11, 0x36, 0x02, 0xF3, 0x51, 0x01, 0x00, 0x06, 0, 0x00, 0x00}};
const VoiceBytes AdditiveVoice = {{0x01, 0xF2, 0x34, 0x00, 0x00, 0x10, 0x01, 0x01, 0xF2, 0x50, 0x00, 0x00, 0x05, 0, 0x00, 0x00}};
const VoiceBytes DrumVoice = {{0x00, 0xF8, 0x19, 0x00, 0x00, 0x01, 0x00, 0x00, 0xF7, 0x97, 0x01, 0x00, 0x00, 0, 0x05, 0x00}};
const VoiceBytes Silent = {{0, 0, 0, 0, 0, 0x3F, 0, 0, 0, 0, 0, 0, 0x3F, 0, 0, 0}};

std::string importedText()
{
    GenmidiBuilder builder;
    builder.record(0, 0x00, 0, FmVoice, Silent, "Piano");
    builder.record(3, 0x04, 0, FmVoice, SecondVoice, "Two voices");
    builder.record(5, 0x04, 0, AdditiveVoice, SecondVoice, "Additive first");
    builder.record(128, 0x01, 21, DrumVoice, Silent, "Kick");
    builder.record(163, 0x01, 4, DrumVoice, Silent, "Maracas");
    std::vector<GenmidiInstrument> instruments;
    std::string error;
    EXPECT_TRUE(readGenmidi(builder.lump, instruments, error)) << error;
    return genmidiSourceText(instruments, "test.wad");
}

bool hasLine(const std::string& text, const std::string& line)
{
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (l == line)
            return true;
    return false;
}

TEST(GenmidiImport, RecordsBecomePairsInstrumentsAndTheFreedoomSet)
{
    const std::string text = importedText();
    const std::string expected[] = {
        // The offset -12 and DMX's octave cancel; C0 loses the speaker bits.
        "pair fd.000a  01 F2 34 00  01 F2 50 00  50 85  0A  # Piano",
        "instrument fd.000 fd.000a",
        "pair fd.003b  02 F3 35 01  02 F3 51 01  11 06  07 tune 12  # Two voices, second voice",
        "instrument fd.003 fd.003a fd.003b",
        "instrument fd.005 fd.005a  # second voice dropped: the first is additive",
        "pair fd.128a  00 F8 19 00  00 F7 97 01  01 00  00  # Kick",  // a fixed note ignores the offset
        "instrument fd.128 fd.128a map 33",
        "instrument fd.163 fd.163a map 182  # plays note 16 on key 70",
        "# record 1 () is silent: left out",
        "  program 0 fd.000",
        "  key 35 fd.128",
        "  key 70 fd.163",
    };
    for (const std::string& line : expected)
        EXPECT_TRUE(hasLine(text, line)) << line << "\nin:\n" << text;
    EXPECT_EQ(text.find("program 1 "), std::string::npos);
}

TEST(GenmidiImport, TheTextReadsAsBankSources)
{
    std::string text = importedText() + "bank 0\n  all = freedoom\n";
    for (uint32_t bank = 1; bank < BankCount; ++bank)
        text += "bank " + std::to_string(bank) + "\n";
    BankSources sources;
    std::string error;
    ASSERT_TRUE(readBankSourceText(text, "imported.txt", ".", sources, error)) << error;
    ASSERT_TRUE(sources.banks[0][3] && sources.banks[0][163] && sources.banks[0][198]);
    EXPECT_TRUE(sources.banks[0][3]->fourOp);
    EXPECT_EQ(sources.banks[0][163]->noteMapping, 33);
    EXPECT_EQ(mappedNote(InstrumentEntry{0, 0, sources.banks[0][198]->noteMapping, 0, 0}, 70), 16);
    EXPECT_FALSE(sources.banks[0][1]);
}

TEST(GenmidiImport, RefusesShortOrUnsignedLumps)
{
    std::vector<GenmidiInstrument> instruments;
    std::string error;
    GenmidiBuilder builder;
    EXPECT_FALSE(readGenmidi(std::span<const uint8_t>(builder.lump).first(GenmidiBytes - 1), instruments, error));
    EXPECT_NE(error.find("11908 bytes"), std::string::npos) << error;
    builder.lump[0] = 'X';
    EXPECT_FALSE(readGenmidi(builder.lump, instruments, error));
    EXPECT_NE(error.find("no #OPL_II# signature"), std::string::npos) << error;
}

// Where Debian's freedoom package is installed, the committed import is what it gives.
TEST(GenmidiImport, TheCommittedFreedoomSourcesMatchTheFreedoomWad)
{
    const std::string wadPath = "/usr/share/games/doom/freedoom2.wad";
    std::ifstream in(wadPath, std::ios::binary);
    if (!in)
        GTEST_SKIP() << wadPath << " is not installed";
    const std::vector<uint8_t> wad((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::span<const uint8_t> lump;
    std::vector<GenmidiInstrument> instruments;
    std::string error;
    ASSERT_TRUE(findWadLump(wad, "GENMIDI", lump, error)) << error;
    ASSERT_TRUE(readGenmidi(lump, instruments, error)) << error;
    std::ifstream committed(TONVEX_SOURCE_DIR "/fm/banks/sources/freedoom-genmidi.txt", std::ios::binary);
    std::ostringstream text;
    text << committed.rdbuf();
    EXPECT_TRUE(genmidiSourceText(instruments, wadPath) == text.str());
}

} // namespace
