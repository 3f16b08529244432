// Bank files: the built-in tables written by tonvex-banks and loaded back are the same tables,
// register for register; a damaged or hostile file is refused with what is wrong.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "display/NoteView.h"
#include "display/ScreenLog.h"
#include "fm/banks/BankFile.h"
#include "midi/MidiLoader.h"
#include "midi/ReportedBanks.h"
#include "player/FourOpChoice.h"
#include "player/PlaybackEnd.h"
#include "player/PlaybackStep.h"
#include "player/Sequencer.h"
#include "player/VoiceSetup.h"
#include "support/RecordingConsole.h"
#include "support/RecordingMachine.h"
#include "support/ScratchFolder.h"
#include "support/SongFiles.h"

namespace {

// Takes bank files through a round trip and through damage. One test has the tool build a file,
// compares its bytes and loaded tables with the built-in ones, then plays songs on a rotated copy
// and compares register writes. Another changes a valid file in memory, using helpers that find
// its sections and renew length and checksum, and expects an exact message from parseBankFile. The
// last checks what loadBankFile reports for paths it cannot read or accept.
std::vector<uint8_t> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every register write of a song's first pass (at most 60 s) on one bank of a set, as the player
// makes it: the four-op count chosen from that set's bank, one timer tick an iteration.
std::vector<RecordingMachine::RegisterWrite> registerStream(const std::string& song, uint32_t bank,
                                                            const BankSet& banks)
{
    RecordingMachine recorder;
    recorder.recordAccesses = false;
    RecordingConsole console;
    ScreenLog screenLog(console.console);
    NoteView noteView(screenLog);
    ReportedBanks reportedBanks;
    Sequencer sequencer(recorder.machine, screenLog, noteView, reportedBanks, bank, banks);
    // A song that fails to load gives no writes, so two failures would compare equal; the caller's
    // total of writes guards against that.
    if (loadMidiFromFile(sequencer, song.c_str()).status != MidiLoadStatus::Loaded)
        return {};
    setUpVoices(sequencer, automaticFourOpCount(banks.statistics(bank), 1, false));
    PlaybackClock clock;
    // 1903 ticks make a second, so the loop ends after 114180 steps even if the song has not.
    for (uint32_t tick = 0; tick < 60 * 1903 && !playbackOver(sequencer, 0); ++tick)
        playbackStep(sequencer, clock, 1);
    return recorder.registerWrites;
}

TEST(BankFile, BuiltFromTheSourcesItIsTheBuiltInTablesOnEverySongAndBank)
{
    ScratchFolder folder;
    const std::string path = folder.file("built-in.tvb");
    // The tool's standard error is dropped, so its exit status is what tells of failure.
    const std::string command = std::string(TONVEX_BANKS_TOOL) + " build " TONVEX_SOURCE_DIR
                                "/fm/banks/sources --bank-file " + path + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // What the compiler writes from the sources is what the writer makes of the tables built in.
    EXPECT_EQ(fileBytes(path), bankFileBytes(builtInBanks()));

    std::string error;
    const std::unique_ptr<LoadedBanks> loaded = loadBankFile(path.c_str(), error);
    ASSERT_TRUE(loaded) << error;
    const BankSet& file = loaded->set;
    const BankSet& builtIn = builtInBanks();
    // Equal counts come first: the comparisons below walk the file's arrays by the built-in
    // counts.
    ASSERT_EQ(file.pairCount, builtIn.pairCount);
    ASSERT_EQ(file.entryCount, builtIn.entryCount);
    EXPECT_EQ(std::memcmp(file.pairs, builtIn.pairs, builtIn.pairCount * sizeof(OperatorPair)), 0);
    for (size_t i = 0; i < builtIn.entryCount; ++i) {
        // Compared field by field, because the 9 bytes an entry takes in the file may be padded in
        // memory, and memcmp would look at the padding.
        const InstrumentEntry& a = file.entries[i];
        const InstrumentEntry& b = builtIn.entries[i];
        ASSERT_TRUE(a.firstPair == b.firstPair && a.secondPair == b.secondPair && a.noteMapping == b.noteMapping &&
                    a.keyOnMs == b.keyOnMs && a.releaseMs == b.releaseMs) << "entry " << i;
    }
    for (uint32_t bank = 0; bank < BankCount; ++bank) {
        EXPECT_STREQ(file.names[bank], builtIn.names[bank]);
        EXPECT_EQ(std::memcmp(file.slots[bank], builtIn.slots[bank], SlotCount * sizeof(uint16_t)), 0) << bank;
    }

    // What plays is the loaded set: the file's banks moved one place down, written and loaded
    // again, play as the built-in banks they came from.
    BankSet movedSet = file;
    // Reads from file and not from movedSet, so bank 51 still receives bank 0's original slots and
    // name after movedSet's bank 0 has been overwritten.
    for (uint32_t bank = 0; bank < BankCount; ++bank) {
        movedSet.slots[bank] = file.slots[(bank + 1) % BankCount];
        movedSet.names[bank] = file.names[(bank + 1) % BankCount];
    }
    const std::vector<uint8_t> movedBytes = bankFileBytes(movedSet);
    const std::unique_ptr<LoadedBanks> moved = parseBankFile(movedBytes.data(), movedBytes.size(), error);
    ASSERT_TRUE(moved) << error;
    const std::vector<std::string> songs = repositorySongs();
    ASSERT_GE(songs.size(), 10u);
    size_t writes = 0;
    for (const std::string& song : songs)
        for (uint32_t bank = 0; bank < BankCount; ++bank) {
            // Bank n of the moved set must play as built-in bank n + 1, and 51 as 0. A player that
            // looked in the built-in tables instead of the given set would produce bank n's
            // writes.
            const auto expected = registerStream(song, (bank + 1) % BankCount, builtIn);
            writes += expected.size();
            ASSERT_TRUE(registerStream(song, bank, moved->set) == expected) << song << " bank " << bank;
        }
    EXPECT_GT(writes, 100000u);  // the songs did play
}

// A valid file changed in one place, its checksum made right again unless the case is about it.
struct HostileCase {
    const char* name;
    void (*change)(std::vector<uint8_t>& bytes);
    bool reseal;
    const char* message;
};

// Low byte first, as the file stores its numbers: 4018 is 0x0FB2 and goes in as B2 0F. The vector
// must already reach at + 1.
void put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value)
{
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Puts the checksum of everything before the last four bytes into those four, low byte first. It
// has to run after the last change, setLength included, since the length is covered too. With
// fewer than four bytes the subtraction would wrap, so the empty case leaves reseal off.
void reseal(std::vector<uint8_t>& bytes)
{
    const size_t body = bytes.size() - 4;
    const uint32_t crc = bankFileChecksum(bytes.data(), body);
    for (int i = 0; i < 4; ++i)
        bytes[body + i] = static_cast<uint8_t>(crc >> (8 * i));
}

// Stores the whole size, checksum included, as 32 bits at byte 20. Cases that add or remove bytes
// and are not about the length call it, so that the parser gets as far as the names.
void setLength(std::vector<uint8_t>& bytes)
{
    const uint32_t length = static_cast<uint32_t>(bytes.size());
    put16(bytes, 20, static_cast<uint16_t>(length));
    put16(bytes, 22, static_cast<uint16_t>(length >> 16));
}

const size_t Pairs = 24;
// Worked out from the pair count at byte 14: 4018 pairs of 12 bytes put the entries at 24 + 48216
// = 48240.
size_t entriesAt(const std::vector<uint8_t>& bytes)
{
    return Pairs + 12 * (bytes[14] | bytes[15] << 8);
}
// Adds 9 bytes an entry: 3567 entries from 48240 put the slots at 80343.
size_t slotsAt(const std::vector<uint8_t>& bytes)
{
    return entriesAt(bytes) + 9 * (bytes[16] | bytes[17] << 8);
}
// Adds two bytes a slot, 2 * 52 * 256 = 26624, which puts the names at 106967. It relies on the
// header's counts, so they must still be right when it is called.
size_t namesAt(const std::vector<uint8_t>& bytes)
{
    return slotsAt(bytes) + 2 * BankCount * SlotCount;
}

TEST(BankFile, EveryWayOfBeingWrongIsRefusedWithWhatIsWrong)
{
    const std::vector<uint8_t> good = bankFileBytes(builtInBanks());
    const std::string size = std::to_string(good.size());
    // 4018 is one past the last pair index, and 189 pairs end at 188, just short of the silent
    // pair. With 65535 pairs the tables need 24 + 786420 + 32103 + 26624 = 845171 bytes. A name is
    // a length byte and then its text, so the empty name replaces both by a single 0. The name
    // past the end loses 6 bytes along with the checksum, and 4 bytes are added back for a new
    // checksum.
    const HostileCase cases[] = {
        {"empty", [](std::vector<uint8_t>& b) { b.clear(); }, false, "cut short: 0 bytes, less than a bank file's header"},
        {"half a magic", [](std::vector<uint8_t>& b) { b.resize(4); }, false,
         "cut short: 4 bytes, less than a bank file's header"},
        {"garbage", [](std::vector<uint8_t>& b) { std::memcpy(b.data(), "MThd\0\0\0\6", 8); }, false,
         "not a tonvex bank file"},
        {"another version", [](std::vector<uint8_t>& b) { put16(b, 8, 2); }, true,
         "bank file version 2; this tonvex reads version 1"},
        {"one byte changed", [](std::vector<uint8_t>& b) { b[5000] ^= 0x10; }, false, "bad checksum: the file is damaged"},
        {"51 banks", [](std::vector<uint8_t>& b) { put16(b, 10, 51); }, true,
         "51 banks of 256 slots; a bank file holds 52 of 256"},
        {"128 slots", [](std::vector<uint8_t>& b) { put16(b, 12, 128); }, true,
         "52 banks of 128 slots; a bank file holds 52 of 256"},
        {"too few pairs", [](std::vector<uint8_t>& b) { put16(b, 14, 189); }, true,
         "189 operator pairs and 3567 instrument entries: too few to hold the silent pair 189 and the blank "
         "instrument 198"},
        {"too few entries", [](std::vector<uint8_t>& b) { put16(b, 16, 0); }, true,
         "4018 operator pairs and 0 instrument entries: too few to hold the silent pair 189 and the blank instrument "
         "198"},
        {"counts beyond the bytes", [](std::vector<uint8_t>& b) { put16(b, 14, 65535); }, true,
         "cut short: its tables need 845171 bytes before the names"},
        {"reserved field", [](std::vector<uint8_t>& b) { b[18] = 1; }, true, "the header's reserved field is not 0"},
        {"a pair out of range", [](std::vector<uint8_t>& b) { put16(b, entriesAt(b) + 9 * 7 + 2, 4018); }, true,
         "instrument entry 7 names operator pair 4018 of 4018"},
        {"an entry out of range", [](std::vector<uint8_t>& b) { put16(b, slotsAt(b) + 2 * (3 * 256 + 40), 65535); },
         true, "bank 3 slot 40 names instrument entry 65535 of 3567"},
        {"the silent pair is loud", [](std::vector<uint8_t>& b) { b[Pairs + 12 * 189 + 8] = 0; }, true,
         "operator pair 189 is not the silent pair"},
        {"an empty name", [](std::vector<uint8_t>& b) { b.insert(b.erase(b.begin() + namesAt(b), b.begin() + namesAt(b) + 1 + b[namesAt(b)]), 0); setLength(b); },
         true, "bank 0's name is empty"},
        {"an escape in a name", [](std::vector<uint8_t>& b) { b[namesAt(b) + 1] = 0x1B; }, true,
         "bank 0's name holds byte 0x1B, not printable ASCII"},
        {"a name past the end", [](std::vector<uint8_t>& b) { b.resize(b.size() - 10); b.resize(b.size() + 4); setLength(b); },
         true, "cut short: bank 51's name runs past the end"},
        {"names ending early", [](std::vector<uint8_t>& b) { b.resize(namesAt(b) + 4); setLength(b); }, true,
         "cut short: the names end before bank 0's"},
        {"bytes after the names", [](std::vector<uint8_t>& b) { b.insert(b.end() - 4, 3, 'x'); setLength(b); }, true,
         "3 bytes between the last name and the checksum"},
    };
    for (const HostileCase& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.change(bytes);
        // Without a fresh checksum the file could be refused as damaged before the changed field
        // is looked at.
        if (c.reseal)
            reseal(bytes);
        std::string error;
        EXPECT_FALSE(parseBankFile(bytes.data(), bytes.size(), error)) << c.name;
        EXPECT_EQ(error, c.message) << c.name;
    }
    std::string error;
    EXPECT_FALSE(parseBankFile(nullptr, 0, error));  // as the C interface passes no bytes
    EXPECT_EQ(error, "cut short: 0 bytes, less than a bank file's header");
    std::vector<uint8_t> cut = good;
    // The header still gives the full length, and the cut is reported ahead of the checksum, which
    // no longer stands at the end.
    cut.resize(1000);
    EXPECT_FALSE(parseBankFile(cut.data(), cut.size(), error));
    EXPECT_EQ(error, "cut short: 1000 of its " + size + " bytes");
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    EXPECT_FALSE(parseBankFile(longer.data(), longer.size(), error));
    EXPECT_EQ(error, "1 bytes after its end (it has " + size + ")");
    // The unchanged file loads, so the refusals above come from the changes.
    ASSERT_TRUE(parseBankFile(good.data(), good.size(), error)) << error;
}

TEST(BankFile, AFileThatCannotBeReadIsNamedWithTheReason)
{
    ScratchFolder folder;
    std::string error;
    bool unreadable = false;
    const std::string missing = folder.file("missing.tvb");
    EXPECT_FALSE(loadBankFile(missing.c_str(), error, &unreadable));
    EXPECT_EQ(error, missing + ": No such file or directory");
    EXPECT_TRUE(unreadable);
    EXPECT_FALSE(loadBankFile(folder.path.c_str(), error, &unreadable));
    EXPECT_EQ(error, folder.path.string() + ": Is a directory");
    // A device that never ends is read no further than the largest bank file.
    EXPECT_FALSE(loadBankFile("/dev/zero", error, &unreadable));
    EXPECT_EQ(error, "/dev/zero: larger than any bank file");
    // The flag was true after the missing file, so loadBankFile has to clear it when the bytes
    // could be read but were refused.
    EXPECT_FALSE(unreadable);
    // 100 bytes is more than the header's 24, so the refusal is for the content and not for the
    // size.
    const std::string garbage = folder.write("garbage.tvb", std::vector<uint8_t>(100, 0x41));
    EXPECT_FALSE(loadBankFile(garbage.c_str(), error, &unreadable));
    EXPECT_EQ(error, garbage + ": not a tonvex bank file");
}

} // namespace
