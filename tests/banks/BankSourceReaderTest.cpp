/*
 * Checks the reader of the bank source language, in which pairs are combined into instruments,
 * instruments are placed in sets and banks, and later statements change what earlier ones put
 * there. Tests write a short source text, fill it up with empty banks where needed because an
 * undefined bank is an error, and read it into a BankSources. They then look at the optional
 * slots, pins and durations, or search the error text for a message. The include tests write real
 * files to the temporary folder and remove them at the end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

#include "tools/banks/BankSources.h"

namespace {

constexpr const char* TwoPairs =
    "pair p  01 F2 F4 00  01 F2 F7 00  8F 06  08\n"
    "pair q  02 F3 F5 01  03 F4 F6 02  10 20  01 tune -12\n";

// Defines the banks the text leaves out, so that a test states only what it is about.
std::string withAllBanks(const std::string& text, uint32_t firstMissing)
{
    std::string full = text;
    for (uint32_t bank = firstMissing; bank < BankCount; ++bank)
        full += "bank " + std::to_string(bank) + "\n";
    return full;
}

// test.txt serves as the name in messages; include statements are resolved against the temporary
// folder.
bool read(const std::string& text, BankSources& sources, std::string& error)
{
    return readBankSourceText(text, "test.txt", testing::TempDir(), sources, error);
}

TEST(BankSourceReader, StatementsBuildTheBanksInOrder)
{
    // Bank 0 is filled from a set and a range; bank 1 starts as its copy and is then edited.
    // Statements take effect in written order, so a later line wins for the same slot.
    const std::string text = std::string(TwoPairs) +
                             "instrument a p\n"
                             "instrument b p q map 20     # four-op, a fixed note\n"
                             "instrument c from a carrelease +1 at 5\n"
                             "set s\n"
                             "  program 0 a\n"
                             "  keys 35-36 b\n"
                             "bank 0\n"
                             "  all = s\n"
                             "  programs 1,3-4 = c\n"
                             "bank 1\n"
                             "  like 0\n"
                             "  program 0 clear\n"
                             "  key 35 modlevel +1\n"
                             "  programs 3-4 clear\n"
                             "  program 4 = bank 0\n";
    BankSources sources;
    std::string error;
    ASSERT_TRUE(read(withAllBanks(text, 2), sources, error)) << error;
    const BankSources::Bank& first = sources.banks[0];
    // Slots 163 and 164 are keys 35 and 36 of set s. ASSERT is needed because the checks below
    // dereference these optionals.
    ASSERT_TRUE(first[0] && first[163] && first[164] && first[1] && first[3] && first[4]);
    EXPECT_FALSE(first[2] || first[165] || first[5]);
    EXPECT_FALSE(first[0]->fourOp);
    EXPECT_TRUE(first[163]->fourOp);
    EXPECT_EQ(first[163]->noteMapping, 20);
    EXPECT_EQ(first[163]->second.fineTune, -12);
    // carrelease +1 raises the low half of the byte, turning p's 0xF7 into 0xF8 and leaving the
    // sustain half alone.
    EXPECT_EQ(first[1]->first.carrierSustainRelease, 0xF8);
    EXPECT_EQ(first[1]->pinnedIndex, std::optional<uint16_t>(5));

    const BankSources::Bank& second = sources.banks[1];
    EXPECT_FALSE(second[0]);
    // p's 0x8F is key scale 0x80 with level 0x0F, and one step more gives 0x90. The change reaches
    // both halves of a four-op instrument, so q's 0x10 becomes 0x11.
    EXPECT_EQ(second[163]->first.modulatorScaleLevel, 0x90);  // key scale bits kept
    EXPECT_EQ(second[163]->second.modulatorScaleLevel, 0x11);
    // Key 36 came from the same instrument b but keeps 0x8F: a change belongs to the slot, not to
    // the instrument.
    EXPECT_EQ(second[164]->first.modulatorScaleLevel, 0x8F);
    EXPECT_EQ(second[1]->pinnedIndex, std::optional<uint16_t>(5));  // "like" copies pins too
    EXPECT_FALSE(second[3]);
    // Cleared together with program 3, then filled again by the copy from bank 0 that follows.
    EXPECT_TRUE(second[4]);
    // Instrument c stands in several slots of both banks, yet its pin is recorded once.
    EXPECT_EQ(sources.pinnedInstruments.size(), 1u);
}

TEST(BankSourceReader, PinsOfPairsAndFixedDurationsAreKept)
{
    const std::string text = "pair p 01 F2 F4 00 01 F2 F7 00 8F 06 08 at 7\n"
                             "instrument a p keyon 100 release 20 at 3\n"
                             "bank 0\n  program 0 = a\n";
    BankSources sources;
    std::string error;
    ASSERT_TRUE(read(withAllBanks(text, 1), sources, error)) << error;
    ASSERT_EQ(sources.pinnedPairs.size(), 1u);
    EXPECT_EQ(sources.pinnedPairs[0].second, 7);
    ASSERT_TRUE(sources.banks[0][0]->durations);
    EXPECT_EQ(sources.banks[0][0]->durations->keyOnMs, 100);
    EXPECT_EQ(sources.banks[0][0]->durations->releaseMs, 20);
}

TEST(BankSourceReader, ErrorsNameTheFileLineAndWhatIsWrong)
{
    struct ErrorCase {
        std::string text;
        std::string message;
    };
    const std::string pairs = TwoPairs;  // two lines
    // Each message is a part that must turn up in the error, not the whole of it. A like line may
    // not name its own bank, which does not count as defined yet, and "from" does not accept the
    // name of a pair such as p.
    const ErrorCase cases[] = {
        {"pair p 01 02\n", "test.txt:1: pair takes a name and eleven register bytes"},
        {"pair p 01 F2 F4 00 01 F2 F7 00 8F 06 0G\n", "test.txt:1: \"0G\" is not a two-digit hex byte"},
        {"pair p 01 F2 F4 00 01 F2 F7 00 8F 06 08 tune 200\n", "test.txt:1: a pair ends in"},
        {pairs + "pair p 01 F2 F4 00 01 F2 F7 00 8F 06 08\n", "test.txt:3: pair p is defined twice"},
        {"instrument a nosuch\n", "test.txt:1: no pair named nosuch"},
        {"instrument a from nosuch\n", "test.txt:1: \"from\" needs a defined instrument"},
        {pairs + "instrument a p carrelease +1\n", "test.txt:3: unexpected \"carrelease\""},
        {pairs + "instrument a from p\n", "\"from\" needs a defined instrument"},
        {pairs + "instrument a p keyon 70000 release 1\n", "keyon and release take milliseconds"},
        {"bank 52\n", "test.txt:1: bank takes a number from 0 to 51"},
        {"bank 0\nbank 0\n", "test.txt:2: bank 0 is defined twice"},
        {"bank 0\n  like 1\n", "test.txt:2: like takes the number of a bank defined before"},
        {"bank 0\n  like 0\n", "like takes the number of a bank defined before"},
        {"bank 0\n  programs 0-128 clear\n", "test.txt:2: \"0-128\" is not a number or span from 0 to 127"},
        {"bank 0\n  programs 5-3 clear\n", "\"5-3\" is not a number or span"},
        {"bank 0\n  keys x clear\n", "\"x\" is not a number or span"},
        {"bank 0\n  keys 3,,5 clear\n", "\"3,,5\" is not a number or span"},
        {"bank 0\n  slots 1, clear\n", "\"1,\" is not a number or span from 0 to 255"},
        {"bank 0\n  program 0 = nothing\n", "no instrument or set named nothing"},
        {"bank 0\n  program 0 = a b\n", "\"=\" takes one instrument, set or \"bank N\""},
        {"bank 0\n  all carrelease 1\n", "\"carrelease\" takes a signed step"},
        {"bank 0\n  all modwave 8\n", "\"modwave\" takes a value from 0 to 7"},
        {"bank 0\n  all vary -1\n", "\"vary\" takes a value from 0"},
        {"bank 0\n  all fourop double\n", "\"fourop\" takes octave, fifth, sub or unison"},
        {"bank 0\n  all shimmer 1\n", "unknown change \"shimmer\""},
        {"bank 0\n  all clear now\n", "\"clear\" stands alone"},
        {"bank 0\n  everything clear\n", "a range starts with all, program(s), key(s) or slot(s)"},
        {"set s\n  program 0 nothing\n", "a set line is a range and one defined instrument"},
        {"frobnicate\n", "test.txt:1: unknown statement \"frobnicate\""},
        {"include missing-file.txt\n", "cannot read"},
        {"bank 0\n", "bank 1 is not defined"},
    };
    for (const ErrorCase& c : cases) {
        BankSources sources;
        std::string error;
        // The missing-bank case must stay incomplete to give its error. The others get bank 51
        // alone, so banks 1 to 50 are still undefined there and the faulty statement has to be
        // reported ahead of that.
        const std::string text = c.message.find("is not defined") != std::string::npos ? c.text : withAllBanks(c.text, 51);
        EXPECT_FALSE(read(text, sources, error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << "\ngave: " << error;
    }
}

TEST(BankSourceReader, AFileThatIncludesItselfIsRefused)
{
    const std::string name = "tonvex-self-include-" + std::to_string(getpid()) + ".txt";
    const std::string path = testing::TempDir() + name;
    // The temporary stream closes at the end of this statement, so the file is written out before
    // it is read.
    std::ofstream(path) << "include " << name << "\n";
    BankSources sources;
    std::string error;
    EXPECT_FALSE(readBankSources(path, sources, error));
    EXPECT_NE(error.find("includes nest too deep"), std::string::npos) << error;
    std::remove(path.c_str());
}

TEST(BankSourceReader, IncludedFilesShareTheirNames)
{
    const std::string name = "tonvex-included-pairs-" + std::to_string(getpid()) + ".txt";
    const std::string path = testing::TempDir() + name;
    std::ofstream(path) << TwoPairs;
    BankSources sources;
    std::string error;
    // Pair q is defined only in the included file, so the instrument line works only if names
    // carry over.
    const std::string text = "include " + name + "\ninstrument a q\nbank 0\n  all = a\n";
    EXPECT_TRUE(read(withAllBanks(text, 1), sources, error)) << error;
    // "all" covers the percussion slots up to 255, and -12 is the tune of q.
    EXPECT_EQ(sources.banks[0][255]->first.fineTune, -12);
    std::remove(path.c_str());
}

} // namespace
