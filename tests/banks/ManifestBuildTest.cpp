// A whole manifest build: the tables it makes, against the built-in ones, and the tool's output.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "fm/banks/BankFile.h"
#include "fm/banks/BankTable.h"
#include "tests/bankformats/BankFileWriters.h"
#include "support/ScratchFolder.h"
#include "tools/banks/BankFormatReader.h"
#include "tools/banks/BankManifest.h"
#include "tools/banks/ManifestBanks.h"
#include "tools/banks/TableAssembly.h"

#ifndef TONVEX_BANKS_TOOL
#define TONVEX_BANKS_TOOL TONVEX_BINARY_DIR "/tools/tonvex-banks"
#endif
// The compiler the project is built with; the test's build may name it.
#ifndef TONVEX_CXX_COMPILER
#define TONVEX_CXX_COMPILER "c++"
#endif

namespace {

const std::string SourcesFolder = TONVEX_SOURCE_DIR "/fm/banks/sources";

// These are the bytes of built-in pair 359: 0x40 and 0x14 combine to its 0x54, and the trailing 0
// becomes its tune of +12, DMX's octave. The check for entry 430 depends on them, so a changed
// byte would make this a new instrument.
const Op2Voice PianoVoice{{0x30, 0xF0, 0xF3, 0x01, 0x40, 0x14, 0x0A, 0x30, 0xF1, 0xF4, 0x01, 0x00, 0x00}, 0};
const Op2Voice BrassVoice{{0x21, 0x71, 0x17, 0x00, 0x80, 0x16, 0x0C, 0x21, 0x81, 0x29, 0x00, 0x00, 0x00}, -12};
// The second voice of the brass record, which makes that instrument four-op.
const Op2Voice BrassEcho{{0x21, 0x72, 0x18, 0x01, 0x00, 0x1A, 0x06, 0x22, 0x82, 0x2A, 0x00, 0x00, 0x04}, -12};
const Op2Voice DrumVoice{{0x00, 0xF8, 0x19, 0x00, 0x00, 0x01, 0x00, 0x00, 0xF7, 0x97, 0x01, 0x00, 0x00}, 0};
const GtlBlock KickBlock{0x10, 0x44, 0xF8, 0x77, 0x02, 0x08, 0x11, 0x00, 0xF3, 0x06, 0x00};
const GtlBlock LeadBlock{0x31, 0x19, 0xF1, 0xB2, 0x00, 0x09, 0x31, 0x01, 0xC1, 0xD5, 0x00};
const SbInstrument Organ{0x21, 0x21, 0x10, 0x00, 0xF1, 0xF1, 0x13, 0x14, 0, 0, 0x0C, 0, 0, 0, 0, 0};
const SbInstrument Flute{0x61, 0x21, 0x20, 0x00, 0xB3, 0xA1, 0x44, 0x45, 0, 0, 0x0A, 0, 0, 0, 0, 0};

// The game files of the tests' manifest, each with what it is read as.
struct GameFile {
    // Spelled as in the manifest, where a name with a blank needs double quotes.
    std::string name;
    // Handed to the reader by contentsOf; it has to agree with the format word on the file's
    // manifest line.
    BankFormat format;
    std::vector<uint8_t> bytes;
};

// Builds fresh bytes on every call, so a test can damage its copy without touching the others. The
// malformed-file test picks files by position (0 is the OP2, 1 the timbre library, 2 the IBK), so
// the order matters.
std::vector<GameFile> gameFiles()
{
    // 128 melodic programs followed by 47 percussion records for keys 35 to 81. Record 128 is
    // therefore key 35, and the records not set below keep their default values.
    std::vector<Op2Record> doom(175);
    doom[0] = {0, 128, 0, PianoVoice, {}, "Acoustic Grand Piano"};
    doom[61] = {0x04, 128, 0, BrassVoice, BrassEcho, "Brass Section"};
    // Flag 0x01 with note 4 fixes the pitch: whichever key is struck, the voice plays the same
    // note.
    doom[128] = {0x01, 128, 4, DrumVoice, {}, "Acoustic Bass Drum"};
    return {
        {"doom.op2", BankFormat::DmxOp2, op2File(doom)},
        {"drums.ad", BankFormat::GlobalTimbreLibrary, gtlFile({{35, 127, 0, KickBlock, {}, 0}, {0, 0, 0, LeadBlock, {}, 0}})},
        {"cyber puck.ibk", BankFormat::Ibk, ibkFile({{0, Organ, "ORGAN"}, {10, Flute, "FLUTE"}, {70, Organ, "ORGAN2"}})},
        {"piano.sbi", BankFormat::Sbi, sbiFile(Flute, "Flute")},
    };
}

// Bank 5 from the OP2 file; bank 12's drums from the timbre library (its melodic half is empty);
// bank 49's programs 0-63 from the IBK, program 10 then from the SBI.
const char* const TestManifest = "# the tests' game files\n"
                                 "bank 5 melodic all op2 doom.op2\n"
                                 "bank 5 percussion all op2 doom.op2\n"
                                 "bank 12 percussion all gtl drums.ad\n"
                                 "bank 49 melodic 0-63 ibk \"cyber puck.ibk\"\n"
                                 "bank 49 melodic 10 sbi piano.sbi\n";

// Puts the manifest beside the bank files, because its relative names are resolved against its own
// folder. Returns the manifest's path.
std::string writeGame(const ScratchFolder& folder)
{
    for (const GameFile& file : gameFiles())
        folder.write(file.name, file.bytes);
    return folder.write("manifest.txt", TestManifest);
}

// Decodes a game file with the project's own reader, so the expected instruments test where a
// build places records, not how their bytes are decoded. An unknown name gives empty contents, on
// which the caller's at() throws.
BankFileContents contentsOf(const std::string& name)
{
    for (const GameFile& file : gameFiles())
        if (file.name == name) {
            BankFileContents contents;
            BankFormatError error;
            // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and
            // cannot be used in a function that returns one.
            EXPECT_TRUE(readBankFile(file.format, file.bytes, name, contents, error)) << error.text();
            return contents;
        }
    return {};
}

// What a slot sounds like: both pairs' bytes, the mapping and the durations.
using SlotSound = std::tuple<PairBytes, PairBytes, uint8_t, uint16_t, uint16_t>;

// Follows the entry's indices into the pairs so that tables can be compared by content even where
// they number pairs and entries differently. The pairs must come from the same tables as the
// entry.
SlotSound soundOf(const InstrumentEntry& entry, const OperatorPair* pairs)
{
    return {pairBytes(pairs[entry.firstPair]), pairBytes(pairs[entry.secondPair]), entry.noteMapping, entry.keyOnMs,
            entry.releaseMs};
}

SlotSound builtInSound(uint32_t bank, uint32_t slot)
{
    return soundOf(instrumentEntries[BankTable[bank][slot]], operatorPairs);
}

SlotSound builtSound(const AssembledTables& tables, uint32_t bank, uint32_t slot)
{
    return soundOf(tables.entries[tables.banks[bank][slot]], tables.pairs.data());
}

// Compares an assembled slot with an instrument read from a file. Durations are left out, and the
// second pair counts only for a four-op instrument.
bool soundsLike(const AssembledTables& tables, uint32_t bank, uint32_t slot, const SourceInstrument& instrument)
{
    const InstrumentEntry& entry = tables.entries[tables.banks[bank][slot]];
    return isFourOp(entry) == instrument.fourOp && entry.noteMapping == instrument.noteMapping &&
           samePair(tables.pairs[entry.firstPair], instrument.first) &&
           (!instrument.fourOp || samePair(tables.pairs[entry.secondPair], instrument.second));
}

TEST(ManifestBuild, ChangesExactlyTheBanksItNames)
{
    ScratchFolder folder;
    BankManifest manifest;
    BankSources sources;
    std::vector<std::string> notes;
    std::string error;
    ASSERT_TRUE(readBankManifest(writeGame(folder), manifest, error)) << error;
    // The sources must be loaded before the manifest is placed, because placing changes them in
    // memory; assembly then turns the changed sources into tables.
    ASSERT_TRUE(readBankSources(SourcesFolder + "/banks.txt", sources, error)) << error;
    ASSERT_TRUE(placeManifestBanks(manifest, sources, notes, error)) << error;
    AssembledTables tables;
    ASSERT_TRUE(assembleTables(sources, {}, tables, error)) << error;
    ASSERT_EQ(tables.banks.size(), BankCount);

    // Where each named bank's instruments come from: (bank, slot, file, record).
    std::vector<std::tuple<uint32_t, uint32_t, std::string, size_t>> placed;
    // Programs 0 to 127 keep their number. Percussion records move up by 35: record 128 becomes
    // slot 163, which is 128 + key 35, and record 174 becomes slot 209.
    for (uint32_t record = 0; record < 175; ++record)
        placed.emplace_back(5, record < 128 ? record : record + 35, "doom.op2", record);
    // The library's other timbre is melodic, and the manifest takes only percussion from this
    // file.
    placed.emplace_back(12, 128 + 35, "drums.ad", 0);
    // Of the IBK's programs 0, 10 and 70, the last lies outside 0-63 and program 10 is replaced by
    // the later SBI line, which leaves only program 0.
    placed.emplace_back(49, 0, "cyber puck.ibk", 0);
    placed.emplace_back(49, 10, "piano.sbi", 0);
    // A null pointer stands for a slot that no file fills.
    std::vector<std::vector<const SourceInstrument*>> expected(BankCount, std::vector<const SourceInstrument*>(SlotCount));
    // Filled completely before pointers into its contents are taken, and left unchanged
    // afterwards, so those pointers stay valid for the comparison.
    std::vector<std::pair<std::string, BankFileContents>> files;
    for (const char* name : {"doom.op2", "drums.ad", "cyber puck.ibk", "piano.sbi"})
        files.emplace_back(name, contentsOf(name));
    for (const auto& [bank, slot, name, record] : placed)
        for (const auto& [fileName, contents] : files)
            if (fileName == name)
                expected[bank][slot] = &contents.records.at(record).instrument;

    // Three outcomes are possible: a bank the manifest does not name sounds as built in, a filled
    // slot sounds like its file's record, and any other slot of a named bank is blank. Bank 12
    // shows the last case, as naming its percussion alone also empties its melodic half.
    for (uint32_t bank = 0; bank < BankCount; ++bank) {
        const bool named = bank == 5 || bank == 12 || bank == 49;
        for (uint32_t slot = 0; slot < SlotCount; ++slot) {
            if (!named) {
                // Compared by sound, because the assembled tables may give the same instrument
                // another index.
                EXPECT_TRUE(builtSound(tables, bank, slot) == builtInSound(bank, slot)) << bank << " " << slot;
            } else if (expected[bank][slot]) {
                EXPECT_TRUE(soundsLike(tables, bank, slot, *expected[bank][slot])) << bank << " " << slot;
            } else {
                EXPECT_EQ(tables.banks[bank][slot], BlankInstrument) << bank << " " << slot;
            }
        }
    }
    // Doom's piano is the pinned record of the built-in bank 5, pair and entry alike.
    EXPECT_EQ(tables.banks[5][0], 430);
    EXPECT_EQ(tables.entries[430].firstPair, 359);
    EXPECT_TRUE(isFourOp(tables.entries[tables.banks[5][61]]));
    // The record's note 4 plus 12 gives 16, whatever key is asked for.
    EXPECT_EQ(mappedNote(tables.entries[tables.banks[5][128 + 35]], 35), 16);  // DMX's octave on a fixed 4

    // Every pinned record keeps its index, the silent pair and the blank instrument among them.
    EXPECT_TRUE(samePair(tables.pairs[SilentPair], operatorPairs[SilentPair]));
    // The map goes from pair to index; at() throws if the assembled table is too short to hold a
    // pinned index.
    for (const auto& [pair, index] : sources.pinnedPairs)
        EXPECT_TRUE(samePair(tables.pairs.at(index), pair)) << index;
    for (const SourceInstrument& instrument : sources.pinnedInstruments) {
        // Each instrument in this list must have its index set, as it is dereferenced without a
        // test.
        const uint16_t index = *instrument.pinnedIndex;
        // This comparison includes the durations, so a pinned entry has to keep its times as well
        // as its bytes.
        EXPECT_TRUE(soundOf(tables.entries.at(index), tables.pairs.data()) ==
                    soundOf(instrumentEntries[index], operatorPairs))
            << index;
    }
}

// A missing file reads as an empty string, which the checks on expected text then report.
std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a command; its status, and what it wrote to both streams.
int run(const std::string& command, std::string& output)
{
    // Callers reuse one log string across commands, so text from an earlier run must go first.
    output.clear();
    // In a chain such as "cd ... && tool" the redirection applies to the last command only, here
    // the tool.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    return pclose(pipe);
}

// Single quotes keep the shell from splitting a path at blanks or expanding characters in it.
std::string quoted(const std::string& path)
{
    return "'" + path + "'";
}

// Names the sources explicitly so that the result does not depend on the folder the test is
// started in.
std::string buildCommand(const std::string& manifest, const std::string& output)
{
    return std::string(TONVEX_BANKS_TOOL) + " build-manifest " + quoted(manifest) + " --sources " +
           quoted(SourcesFolder) + " --output " + quoted(output);
}

TEST(ManifestBuild, TheGeneratedTablesCompile)
{
    ScratchFolder folder;
    const std::string manifest = writeGame(folder);
    const std::string output = folder.file("BankData.cpp");
    std::string log;
    ASSERT_EQ(run(buildCommand(manifest, output), log), 0) << log;
    const std::string text = fileText(output);
    // The generated file says which banks were replaced, in ascending order.
    EXPECT_NE(text.find("manifest.txt names; banks 5, 12, 49 hold those files' instruments."), std::string::npos);
    EXPECT_NE(log.find("manifest.txt:5: bank 49 melodic 0-63: 2 instruments from cyber puck.ibk, 1 other outside "
                       "the range"),
              std::string::npos)
        << log;
    // Checks the syntax without writing an object file, and -Werror turns any warning into a
    // failure. The source root is on the include path for the headers the generated file includes.
    const std::string compile = std::string(TONVEX_CXX_COMPILER) + " -std=c++20 -fsyntax-only -Wall -Wextra -Werror -I" +
                                quoted(TONVEX_SOURCE_DIR) + " " + quoted(output);
    EXPECT_EQ(run(compile, log), 0) << compile << "\n" << log;
}

TEST(ManifestBuild, AMalformedBankFileStopsTheBuildWithOneErrorAndWritesNothing)
{
    ScratchFolder folder;
    writeGame(folder);
    std::vector<uint8_t> cutGenmidi = gameFiles()[0].bytes;
    // The names start at 6308, after an 8-byte header and 175 records of 36 bytes. Forty more
    // bytes hold the first 32-byte name and 8 bytes of the next, hence the error at offset 6348
    // inside the name of record 1.
    cutGenmidi.resize(6308 + 40);
    folder.write("cut.op2", cutGenmidi);
    std::vector<uint8_t> badIbk = gameFiles()[2].bytes;
    // Spoils only the last byte of the four-byte signature, so a reader that compared just the
    // letters would accept the file.
    badIbk[3] = 0x1B;
    folder.write("bad.ibk", badIbk);
    // A timbre that claims to lie past the end of the library.
    std::vector<uint8_t> farTimbre = gameFiles()[1].bytes;
    // Bytes 2 and 3 are the low part of the first timbre's offset, low byte first: 0x1000 is 4096,
    // far beyond the 42 bytes of the file.
    farTimbre[2] = 0x00;
    farTimbre[3] = 0x10;
    folder.write("far.ad", farTimbre);
    struct Case {
        std::string manifest;
        // The message without the program name in front and the line end behind, which the loop
        // adds.
        std::string error;
    };
    const std::string at = folder.file("m.txt");
    // An error in a bank file names that file first and the manifest line in brackets; an error in
    // the manifest itself starts with the manifest's place. Two cases begin with a valid line, so
    // a good start must not lead to any output.
    const Case cases[] = {
        {"bank 5 melodic all op2 doom.op2\nbank 6 melodic all op2 cut.op2\n",
         folder.file("cut.op2") + ": offset 6348: file ends inside the name of record 1 (" + at + ":2)"},
        {"bank 49 melodic all ibk bad.ibk\n", folder.file("bad.ibk") + ": offset 0: no IBK signature (" + at + ":1)"},
        {"bank 12 percussion all gtl far.ad\n",
         folder.file("far.ad") + ": offset 4096: timbre 0 (bank 127 patch 35) lies past the end of the file (42 bytes) (" +
             at + ":1)"},
        {"bank 5 melodic all op2 doom.op2\nbank 5 melodic 0-x op2 doom.op2\n",
         at + ":2: \"0-x\" is no range: \"all\" or numbers and spans from 0 to 127, like 0-31,40"},
    };
    const std::string output = folder.file("BankData.cpp");
    for (const Case& c : cases) {
        folder.write("m.txt", c.manifest);
        // Written anew for each case so that an overwritten or truncated output shows.
        folder.write("BankData.cpp", std::string("what was there before\n"));
        // Taken after both writes, so the only difference the build could make is a file it adds
        // or removes.
        const std::vector<std::string> before = folder.names();
        std::string log;
        EXPECT_NE(run(buildCommand(at, output), log), 0) << c.manifest;
        // Exact equality also rules out notes or a second error in the log.
        EXPECT_EQ(log, "tonvex-banks: " + c.error + "\n");
        EXPECT_EQ(fileText(output), "what was there before\n");
        EXPECT_EQ(folder.names(), before);  // no temporary file left behind either
    }
}

// The same manifest into a bank file: the tables the rebuild would compile, with the manifest's
// names; where no sources are, the banks it does not name are the built-in ones, and sound alike.
TEST(ManifestBuild, ABankFileHoldsWhatTheRebuildWouldWithTheManifestsNames)
{
    ScratchFolder folder;
    const std::string manifest = writeGame(folder);
    // Rewrites the same file with a name line at the end, so the path returned by writeGame
    // remains valid.
    folder.write("manifest.txt", std::string(TestManifest) + "bank 49 name \"Cyber Puck (mine)\"\n");
    BankManifest read;
    BankSources sources;
    std::vector<std::string> notes;
    std::string error;
    // The chain stops at the first step that fails, which leaves that step's message in error.
    ASSERT_TRUE(readBankManifest(manifest, read, error) && readBankSources(SourcesFolder + "/banks.txt", sources, error) &&
                placeManifestBanks(read, sources, notes, error)) << error;
    AssembledTables tables;
    ASSERT_TRUE(assembleTables(sources, {}, tables, error)) << error;

    const std::string fromSources = folder.file("sources.tvb");
    const std::string installed = folder.file("installed.tvb");
    std::string log;
    ASSERT_EQ(run(std::string(TONVEX_BANKS_TOOL) + " build-manifest " + quoted(manifest) + " --sources " +
                      quoted(SourcesFolder) + " --bank-file " + quoted(fromSources), log), 0) << log;
    EXPECT_EQ(log.find("BankNames.cpp"), std::string::npos) << log;  // the name reached its file
    // Started inside the scratch folder, the tool finds no sources at its default relative place
    // and falls back on its built-in banks. The tool's own path must be absolute for this, since
    // cd changes what a relative one would mean.
    ASSERT_EQ(run("cd " + quoted(folder.path.string()) + " && " + TONVEX_BANKS_TOOL +
                      " build-manifest manifest.txt --bank-file installed.tvb", log), 0) << log;
    EXPECT_NE(log.find("no fm/banks/sources/banks.txt here: the banks the manifest does not name are those built "
                       "into tonvex-banks"), std::string::npos) << log;
    // The fallback must not create the sources folder it looked for.
    EXPECT_FALSE(std::filesystem::exists(folder.file("fm")));

    // A null result means the file was refused, with the reason in error.
    const std::unique_ptr<LoadedBanks> built = loadBankFile(fromSources.c_str(), error);
    ASSERT_TRUE(built) << error;
    const std::unique_ptr<LoadedBanks> alone = loadBankFile(installed.c_str(), error);
    ASSERT_TRUE(alone) << error;
    ASSERT_EQ(built->pairs.size(), tables.pairs.size());
    ASSERT_EQ(built->entries.size(), tables.entries.size());
    for (size_t i = 0; i < tables.pairs.size(); ++i)
        ASSERT_TRUE(samePair(built->pairs[i], tables.pairs[i])) << "pair " << i;
    for (uint32_t bank = 0; bank < BankCount; ++bank) {
        for (uint32_t slot = 0; slot < SlotCount; ++slot) {
            // The file built from the sources must match the assembled tables index for index. The
            // one built without them may number its instruments differently, so below it is
            // compared by sound.
            ASSERT_EQ(built->set.instrumentFor(bank, slot), tables.banks[bank][slot]) << bank << " " << slot;
            const SlotSound sound = builtSound(tables, bank, slot);
            ASSERT_TRUE(soundOf(built->set.entries[tables.banks[bank][slot]], built->set.pairs) == sound);
            ASSERT_TRUE(soundOf(alone->set.entries[alone->set.instrumentFor(bank, slot)], alone->set.pairs) == sound)
                << bank << " " << slot;
            // For banks the manifest leaves alone, the fallback must keep even the built-in
            // instrument numbers, not just the sound.
            if (bank != 5 && bank != 12 && bank != 49) {
                ASSERT_EQ(alone->set.instrumentFor(bank, slot), builtInBanks().instrumentFor(bank, slot));
            }
        }
        // Filling a bank does not rename it: banks 5 and 12 hold new instruments under their
        // built-in names, and only bank 49 has a name line.
        const std::string name = bank == 49 ? "Cyber Puck (mine)" : bankNames[bank];
        EXPECT_EQ(built->set.names[bank], name);
        EXPECT_EQ(alone->set.names[bank], name);
    }

    // Its errors are the rebuild's, and nothing is written.
    folder.write("m.txt", "bank 49 melodic all ibk missing.ibk\n");
    const std::string refused = folder.file("refused.tvb");
    // The missing bank file is reported with its full path, although the manifest gives only a
    // relative name.
    EXPECT_NE(run(std::string(TONVEX_BANKS_TOOL) + " build-manifest " + quoted(folder.file("m.txt")) + " --bank-file " +
                      quoted(refused), log), 0);
    EXPECT_EQ(log, "tonvex-banks: " + folder.file("missing.ibk") + ": cannot be opened: No such file or directory (" +
                       folder.file("m.txt") + ":1)\n");
    EXPECT_FALSE(std::filesystem::exists(refused));
}

} // namespace
