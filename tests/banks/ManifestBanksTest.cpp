// Placing the instruments of a manifest's files into the banks, without building tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fm/banks/BankTable.h"
#include "tests/bankformats/BankFileWriters.h"
#include "support/ScratchFolder.h"
#include "tools/banks/BankFormatReader.h"
#include "tools/banks/ManifestBanks.h"

namespace {

// Doom's first instrument, which the sources pin (at 430, with its durations).
const Op2Voice PianoVoice{{0x30, 0xF0, 0xF3, 0x01, 0x40, 0x14, 0x0A, 0x30, 0xF1, 0xF4, 0x01, 0x00, 0x00}, 0};
// Neither pinned instrument sounds like this one, so records that use it show the case with no
// durations to take over.
const Op2Voice BellVoice{{0x07, 0xF5, 0x25, 0x00, 0x00, 0x1A, 0x04, 0x01, 0xF6, 0x35, 0x00, 0x00, 0x00}, 0};
// The registers of the blank instrument's pair 192: 27 62 FE 00, 0A 95 D9 03, 00 07, 08.
const Op2Voice BlankVoice{{0x27, 0x62, 0xFE, 0x00, 0x00, 0x00, 0x08, 0x0A, 0x95, 0xD9, 0x03, 0x00, 0x07}, 0};
// The operators alternate here, modulator byte then carrier byte, unlike Op2Voice, which gives the
// modulator's whole set first.
const SbInstrument Organ{0x21, 0x21, 0x10, 0x00, 0xF1, 0xF1, 0x13, 0x14, 0, 0, 0x0C, 0, 0, 0, 0, 0};
const SbInstrument Flute{0x61, 0x21, 0x20, 0x00, 0xB3, 0xA1, 0x44, 0x45, 0, 0, 0x0A, 0, 0, 0, 0, 0};
const BnkOperator Soft{0, 1, 2, 10, 6, 1, 3, 5, 20, 0, 0, 0, 1};
const BnkOperator Hard{1, 2, 5, 15, 2, 0, 7, 7, 0, 1, 1, 1, 0};

std::vector<uint8_t> doomFile()
{
    // Records left at their defaults still count as instruments, so the placement fills slots from
    // them and the notes include them in their totals.
    std::vector<Op2Record> records(175);
    records[0] = {0, 128, 0, PianoVoice, {}, "Acoustic Grand Piano"};
    records[1] = {0x01, 128, 71, BlankVoice, {}, "Blank-alike"};  // fixed note 71 + 12 = 83
    records[9] = {0, 128, 0, BellVoice, {}, "Glockenspiel"};
    records[130] = {0x01, 128, 4, BellVoice, {}, "Side Stick"};
    return op2File(records);
}

// Every slot of every bank holds a marker, so that what a manifest leaves alone shows.
BankSources markedSources()
{
    SourceInstrument marker;
    marker.first.modulatorFlags = 0xEE;
    marker.name = "marker";
    BankSources sources;
    sources.banks.assign(BankCount, {});
    for (BankSources::Bank& bank : sources.banks)
        bank.fill(marker);
    // PianoVoice in source form: key scale and level join as 0x40 | 0x14 = 0x54, and offset 0
    // gains DMX's octave as tune 12. It has to match what the OP2 reader makes, or the durations
    // test finds no pinned twin.
    SourceInstrument piano;
    piano.first = {0x30, 0xF0, 0xF3, 0x01, 0x30, 0xF1, 0xF4, 0x01, 0x54, 0x00, 0x0A, 12};
    piano.durations = InstrumentDurations{1260, 1260};
    piano.pinnedIndex = 430;
    // Mapping 83 equals the fixed 71 plus 12 of doomFile's record 1, with no tune, so the two
    // sound alike. The 273 ms durations would show up in the placed slot if they were handed on.
    SourceInstrument blank;
    blank.first = {0x27, 0x62, 0xFE, 0x00, 0x0A, 0x95, 0xD9, 0x03, 0x00, 0x07, 0x08, 0};
    blank.noteMapping = 83;
    blank.durations = InstrumentDurations{273, 273};
    blank.pinnedIndex = BlankInstrument;
    // The order matters: a test refers to the blank instrument as element 1.
    sources.pinnedInstruments = {piano, blank};
    return sources;
}

// Reads the same bytes straight through the format reader, so placement is judged against the
// reader and not against hand-written registers. The record argument counts the file's records,
// not program numbers; one past the end gives a default instrument.
SourceInstrument recordOf(BankFormat format, const std::vector<uint8_t>& file, size_t record)
{
    BankFileContents contents;
    BankFormatError error;
    EXPECT_TRUE(readBankFile(format, file, "fixture", contents, error)) << error.text();
    return record < contents.records.size() ? contents.records[record].instrument : SourceInstrument{};
}

// The outcome of one placement. The error comes from whichever step failed, parsing or placing,
// and placed is true only if both succeeded.
struct Placement {
    BankSources sources = markedSources();
    std::vector<std::string> notes;
    std::string error;
    bool placed = false;
};

// Bank files are named in the manifest without a folder, so a test must write them into this same
// folder before the call.
Placement place(const ScratchFolder& folder, const std::string& manifestText)
{
    Placement result;
    BankManifest manifest;
    const std::string manifestPath = folder.write("m.txt", manifestText);
    if (!readBankManifest(manifestPath, manifest, result.error))
        return result;
    result.placed = placeManifestBanks(manifest, result.sources, result.notes, result.error);
    return result;
}

// Both the flags byte and the name are checked, so an instrument from a file is not taken for a
// marker by chance.
bool isMarker(const std::optional<SourceInstrument>& slot)
{
    return slot && slot->first.modulatorFlags == 0xEE && slot->name == "marker";
}

TEST(ManifestBanks, NamedBanksStartEmptyAndTakeTheFilesInstrumentsAtTheirNumbers)
{
    ScratchFolder folder;
    const std::vector<uint8_t> doom = doomFile();
    folder.write("doom.op2", doom);
    const Placement p = place(folder, "bank 5 melodic 0-9 op2 doom.op2\n"
                                      "bank 5 percussion 37 op2 doom.op2\n");
    ASSERT_TRUE(p.placed) << p.error;
    for (uint32_t bank = 0; bank < BankCount; ++bank)
        for (uint32_t slot = 0; slot < SlotCount; ++slot) {
            const std::optional<SourceInstrument>& instrument = p.sources.banks[bank][slot];
            if (bank != 5) {
                EXPECT_TRUE(isMarker(instrument)) << bank << " " << slot;
            } else if (slot <= 9 || slot == 128 + 37) {
                // Programs 0-9 match records 0-9, while key 37 is record 128 + 37 - 35 = 130.
                const size_t record = slot <= 9 ? slot : 130;
                ASSERT_TRUE(instrument) << slot;
                EXPECT_TRUE(sameSound(*instrument, recordOf(BankFormat::DmxOp2, doom, record))) << slot;
                // Slot 0 sounds like the pinned piano but must not carry its pin, since more than
                // one instrument would then claim index 430.
                EXPECT_FALSE(instrument->pinnedIndex);
            } else {
                EXPECT_FALSE(instrument) << slot;  // plays BlankInstrument
            }
        }
    const std::string dir = folder.file("m.txt");
    // An OP2 file has 128 melodic records, so 10 placed leave 118, and 47 percussion records, so 1
    // placed leaves 46.
    EXPECT_EQ(p.notes, (std::vector<std::string>{
                           dir + ":1: bank 5 melodic 0-9: 10 instruments from doom.op2, 118 others outside the range",
                           dir + ":2: bank 5 percussion 37: 1 instrument from doom.op2, 46 others outside the range",
                       }));
}

TEST(ManifestBanks, AnInstrumentThatSoundsLikeAPinnedOneTakesItsDurations)
{
    ScratchFolder folder;
    folder.write("doom.op2", doomFile());
    const Placement p = place(folder, "bank 5 melodic all op2 doom.op2\n");
    ASSERT_TRUE(p.placed) << p.error;
    const BankSources::Bank& bank = p.sources.banks[5];
    // Fatal, since the next lines dereference both optionals.
    ASSERT_TRUE(bank[0] && bank[0]->durations);
    EXPECT_EQ(bank[0]->durations->keyOnMs, 1260);
    EXPECT_EQ(bank[0]->durations->releaseMs, 1260);
    EXPECT_FALSE(bank[9]->durations);  // measured
    // A game's instrument that happens to sound like the blank one is still a defined instrument.
    ASSERT_TRUE(bank[1]);
    EXPECT_TRUE(sameSound(*bank[1], p.sources.pinnedInstruments[1]));
    EXPECT_FALSE(bank[1]->durations);
}

TEST(ManifestBanks, UnnumberedFormatsFillTheRangeInOrderAndLaterLinesReplaceEarlierOnes)
{
    ScratchFolder folder;
    // Soft, Hard and a mix of both give three records that can be told apart, so a mistake in
    // their order shows.
    const std::vector<uint8_t> bnk = bnkFile({{"SOFT", 0, true, 0, 0, Soft, Soft, 0, 0},
                                              {"HARD", 1, true, 0, 0, Hard, Hard, 1, 2},
                                              {"BOTH", 2, true, 0, 0, Soft, Hard, 0, 0}});
    const std::vector<uint8_t> ibk = ibkFile({{0, Organ, "ORGAN"}, {10, Flute, "FLUTE"}, {70, Organ, "ORGAN2"}});
    const std::vector<uint8_t> sbi = sbiFile(Flute, "Flute");
    folder.write("lib.bnk", bnk);
    folder.write("cyber puck.ibk", ibk);
    folder.write("flute.sbi", sbi);
    // The range 41,40 is a set of numbers: slots fill in ascending order, so the first instrument
    // goes to 40. Quotes let a file name hold a space. The last line overwrites program 0, where
    // the IBK had put Organ, with Flute.
    const Placement p = place(folder, "bank 21 melodic 41,40 bnk lib.bnk\n"
                                      "bank 21 percussion 60-70 bnk lib.bnk\n"
                                      "bank 49 melodic 0-63 ibk \"cyber puck.ibk\"\n"
                                      "bank 49 melodic 0 sbi flute.sbi\n");
    ASSERT_TRUE(p.placed) << p.error;
    const BankSources::Bank& lib = p.sources.banks[21];
    EXPECT_TRUE(sameSound(*lib[40], recordOf(BankFormat::AdlibBnk, bnk, 0)));
    EXPECT_TRUE(sameSound(*lib[41], recordOf(BankFormat::AdlibBnk, bnk, 1)));
    EXPECT_FALSE(lib[42]);
    // Eleven keys are offered and three instruments exist, so keys 60 to 62 are filled and the
    // rest stay empty.
    for (uint32_t key = 60; key <= 62; ++key)
        EXPECT_TRUE(sameSound(*lib[128 + key], recordOf(BankFormat::AdlibBnk, bnk, key - 60)));
    EXPECT_FALSE(lib[128 + 63]);
    const BankSources::Bank& cyber = p.sources.banks[49];
    EXPECT_TRUE(sameSound(*cyber[0], recordOf(BankFormat::Sbi, sbi, 0)));
    // Record 1 of the IBK is the one numbered 10: the reader lists only the instruments in use, so
    // index and program differ.
    EXPECT_TRUE(sameSound(*cyber[10], recordOf(BankFormat::Ibk, ibk, 1)));
    EXPECT_FALSE(cyber[70]);  // outside the line's range
    // The third instrument, BOTH, finds no slot left in a range of two and is counted as outside
    // it.
    EXPECT_EQ(p.notes[0], folder.file("m.txt") + ":1: bank 21 melodic 41,40: 2 instruments from lib.bnk, "
                                                 "1 other outside the range");
}

TEST(ManifestBanks, ALineThatFillsNoSlotIsAnErrorOfTheManifest)
{
    ScratchFolder folder;
    folder.write("drums.ibk", ibkFile({{35, Organ, "KICK"}}));
    folder.write("custom.ad", gtlFile({{5, 3, 0, {0x01, 0x8F, 0xF2, 0xF4, 0x00, 0x08, 0x01, 0x06, 0xF2, 0xF7, 0x00}, {}, 0}}));
    struct Case {
        const char* line;
        const char* error;
    };
    // Numbers in an ibk-drums file are percussion keys, so a melodic range matches none of them,
    // and key 35 misses 0-34 by one.
    const Case cases[] = {
        {"bank 3 melodic all ibk-drums drums.ibk", ":1: drums.ibk (ibk-drums) has no instrument for bank 3 melodic all"},
        {"bank 3 percussion 0-34 ibk-drums drums.ibk",
         ":1: drums.ibk (ibk-drums) has no instrument for bank 3 percussion 0-34"},
        // Its one timbre is in a custom bank of the library: no General MIDI number.
        {"bank 3 melodic all gtl custom.ad", ":1: custom.ad (gtl) has no instrument for bank 3 melodic all"},
    };
    for (const Case& c : cases) {
        // Each call starts from fresh marked sources, so one case cannot affect the next.
        const Placement p = place(folder, std::string(c.line) + "\n");
        EXPECT_FALSE(p.placed) << c.line;
        EXPECT_EQ(p.error, folder.file("m.txt") + c.error);
    }
}

TEST(ManifestBanks, AFileThatCannotBeReadIsOneErrorWithTheFileTheOffsetAndTheLine)
{
    ScratchFolder folder;
    std::vector<uint8_t> cut = doomFile();
    // After the 8-byte header, record 2 spans bytes 80 to 116, so a cut at 100 falls inside it.
    cut.resize(100);
    folder.write("cut.op2", cut);
    folder.write("doom.op2", doomFile());
    const Placement p = place(folder, "bank 5 melodic all op2 doom.op2\n"
                                      "bank 6 melodic all op2 cut.op2\n");
    EXPECT_FALSE(p.placed);
    // The first line is good, yet the placement as a whole fails. The manifest's line number tells
    // which use of a file was at fault.
    EXPECT_EQ(p.error, folder.file("cut.op2") + ": offset 100: file ends inside record 2 (" + folder.file("m.txt") + ":2)");
    const Placement missing = place(folder, "bank 5 melodic all op2 gone.op2\n");
    // The reason after the colon is the platform's own text for the failed open.
    EXPECT_EQ(missing.error, folder.file("gone.op2") + ": cannot be opened: No such file or directory (" +
                                 folder.file("m.txt") + ":1)");
}

} // namespace
