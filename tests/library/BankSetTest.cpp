// Bank sets through the C interface, and through the player: a bank file made from a manifest
// plays, byte for byte, what a player rebuilt with that manifest's tables plays.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "fm/banks/BankFile.h"
#include "library/LibraryRig.h"
#include "support/ScratchFolder.h"

namespace {

// Builds two bank files from the same manifest with the same tool. Only the working directory
// differs, the source tree for one and the scratch folder for the other, so a difference between
// them comes from where the tool ran. The folder is declared first because the constructor takes
// both paths from it.
struct GenmidiBankFiles {
    ScratchFolder folder;
    std::string fromSources;  // tonvex-banks in the source tree
    std::string installed;    // tonvex-banks where no sources are: built on its own tables

    GenmidiBankFiles()
    {
        fromSources = folder.file("from-sources.tvb");
        installed = folder.file("installed.tvb");
        const std::string tool = TONVEX_BANKS_TOOL;
        // Both commands change directory first, so a relative tool or manifest path would resolve
        // against the wrong place.
        const std::string inSources = "cd " TONVEX_SOURCE_DIR " && " + tool + " build-manifest " +
                                      TONVEX_GENMIDI_AIL_MANIFEST " --bank-file " + fromSources + " 2>/dev/null";
        const std::string elsewhere = "cd " + folder.path.string() + " && " + tool + " build-manifest " +
                                      TONVEX_GENMIDI_AIL_MANIFEST " --bank-file " + installed + " 2>/dev/null";
        // ASSERT_EQ returns a value of type void and can't be used in a constructor. A failed
        // build is therefore recorded here and the test carries on.
        EXPECT_EQ(std::system(inSources.c_str()), 0);
        EXPECT_EQ(std::system(elsewhere.c_str()), 0);
    }
};

// Returns the register log that a program writes for one song and bank. If the program fails, the
// result is a line such as "status 2: ..." with its error output, so a caller sees the reason
// where it expected a log.
std::string registerLog(const std::string& program, const std::vector<std::string>& options, const std::string& song,
                        int bank)
{
    char name[] = "/tmp/tonvex-banks-log-XXXXXX";
    // mkstemp replaces the X's in the array and opens the file. Only the name is needed, since the
    // program opens the log itself, so the descriptor is closed at once.
    close(mkstemp(name));
    std::vector<std::string> arguments = options;
    arguments.insert(arguments.end(), {"--fast", "--opl=none", "--once", std::string("--opl-log=") + name, song,
                                       std::to_string(bank)});
    const ProgramRun run = runProgramAt(program, arguments);
    const std::string log = readWholeFile(name);
    unlink(name);
    return run.status == 0 ? log : "status " + std::to_string(run.status) + ": " + run.errors;
}

TEST(BankSet, AGenmidiBankFileIsThePlayerRebuiltWithItsManifest)
{
    if (!std::filesystem::exists("/usr/share/games/doom/freedoom2.wad"))
        GTEST_SKIP() << "freedoom2.wad is not installed";
    GenmidiBankFiles files;
    const std::string player = std::string(TONVEX_BINARY_DIR) + "/tonvex";
    for (const char* song : {"examples/tonvex-demo.mid", "fuzz/seeds/every-event.mid", "fuzz/seeds/four-op-bank.mid"})
        for (int bank : {0, 8}) {
            // The rebuilt player gets no --bank-file option: its own tables are the reference for
            // both files.
            const std::string rebuilt = registerLog(TONVEX_GENMIDI_AIL_PLAYER, {}, sourcePath(song), bank);
            // Without this check, two runs that fail in the same way would give equal short texts
            // and pass as equal logs.
            ASSERT_GT(rebuilt.size(), 1000u) << rebuilt;
            for (const std::string& file : {files.fromSources, files.installed})
                EXPECT_TRUE(registerLog(player, {"--bank-file=" + file}, sourcePath(song), bank) == rebuilt)
                    << song << " bank " << bank << " with " << file;
        }
    // Bank 0 is no longer the built-in one.
    EXPECT_NE(registerLog(player, {}, sourcePath("examples/tonvex-demo.mid"), 0),
              registerLog(TONVEX_GENMIDI_AIL_PLAYER, {}, sourcePath("examples/tonvex-demo.mid"), 0));

    // The library's frames with the set are the rebuilt player's WAV.
    tonvex_banks* banks = nullptr;
    ASSERT_EQ(tonvex_banks_open_file(files.fromSources.c_str(), &banks, nullptr, 0), TONVEX_OK);
    const tonvex_settings settings = settingsFor(0);
    tonvex_player* opened = nullptr;
    ASSERT_EQ(tonvex_open_file_with_banks(sourcePath("examples/tonvex-demo.mid").c_str(), &settings, banks, &opened),
              TONVEX_OK);
    tonvex_banks_close(banks);  // the player holds the set
    const std::vector<int16_t> library = renderAll(opened);
    tonvex_close(opened);
    char name[] = "/tmp/tonvex-banks-wav-XXXXXX";
    close(mkstemp(name));
    const ProgramRun run = runProgramAt(TONVEX_GENMIDI_AIL_PLAYER, {"--fast", "--once", std::string("--wav=") + name,
                                                                    sourcePath("examples/tonvex-demo.mid"), "0"});
    const std::string wav = readWholeFile(name);
    unlink(name);
    ASSERT_EQ(run.status, 0);
    // A 44-byte header comes before the samples, which take two bytes apiece: 1000 samples make a
    // file of 2044 bytes. The size has to be settled first, because memcmp below reads that far
    // into the WAV.
    ASSERT_EQ(wav.size(), 44 + library.size() * 2);
    EXPECT_EQ(std::memcmp(wav.data() + 44, library.data(), library.size() * 2), 0);
}

TEST(BankSet, OpensFromBytesOrAPathAndSaysWhatIsWrong)
{
    const std::vector<uint8_t> good = bankFileBytes(builtInBanks());
    // A non-null start value shows that the failed open itself sets the pointer to null, and
    // doesn't merely leave it alone.
    tonvex_banks* banks = reinterpret_cast<tonvex_banks*>(1);
    char message[200] = "x";
    EXPECT_EQ(tonvex_banks_open_memory(good.data(), good.size() - 1, &banks, message, sizeof message),
              TONVEX_EBANKS);
    EXPECT_EQ(banks, nullptr);
    EXPECT_STREQ(message, ("cut short: " + std::to_string(good.size() - 1) + " of its " +
                           std::to_string(good.size()) + " bytes").c_str());
    // Ten bytes hold nine characters and the terminator, which is why the text below stops at "not
    // a ton".
    char small[10];
    EXPECT_EQ(tonvex_banks_open_memory("garbage", 7, &banks, small, sizeof small), TONVEX_EBANKS);
    EXPECT_STREQ(small, "not a ton");  // cut to the buffer, ended
    EXPECT_EQ(tonvex_banks_open_file("/nonexistent.tvb", &banks, message, sizeof message), TONVEX_EREAD);
    EXPECT_STREQ(message, "/nonexistent.tvb: No such file or directory");
    EXPECT_EQ(tonvex_banks_open_file(nullptr, &banks, nullptr, 0), TONVEX_EINVAL);
    EXPECT_EQ(tonvex_banks_open_memory(nullptr, 5, &banks, nullptr, 0), TONVEX_EINVAL);
    EXPECT_EQ(tonvex_banks_open_memory(good.data(), good.size(), nullptr, nullptr, 0), TONVEX_EINVAL);
    EXPECT_STREQ(tonvex_strerror(TONVEX_EBANKS), "not a usable tonvex bank file");

    ASSERT_EQ(tonvex_banks_open_memory(good.data(), good.size(), &banks, message, sizeof message), TONVEX_OK);
    // The buffer still held the text of the failed file open, so an empty string here means that
    // success clears it.
    EXPECT_STREQ(message, "");
    EXPECT_STREQ(tonvex_banks_name(banks, 5), tonvex_bank_name(5));
    // Without a set the names are the built-in ones. 51 is the last bank, so 52 and -1 give null.
    EXPECT_STREQ(tonvex_banks_name(nullptr, 51), tonvex_bank_name(51));
    EXPECT_EQ(tonvex_banks_name(banks, 52), nullptr);
    EXPECT_EQ(tonvex_banks_name(banks, -1), nullptr);
    tonvex_banks_close(banks);
    tonvex_banks_close(nullptr);
}

// One set, many players and synths in threads, the caller's hold given up before they end.
TEST(BankSet, AnyNumberOfPlayersShareOneSetThatOutlivesItsOpener)
{
    // A set whose bank 0 is the built-in bank 8 (four-op throughout): the players play the set's.
    BankSet moved = builtInBanks();
    moved.slots[0] = builtInBanks().slots[8];
    std::vector<uint8_t> bytes = bankFileBytes(moved);
    tonvex_banks* banks = nullptr;
    ASSERT_EQ(tonvex_banks_open_memory(bytes.data(), bytes.size(), &banks, nullptr, 0), TONVEX_OK);
    bytes.assign(bytes.size(), 0);  // the set keeps no reference to the caller's bytes
    const std::string song = sourcePath("examples/tonvex-demo.mid");
    const tonvex_settings settings = settingsFor(0);
    // The reference is the built-in bank 8, played without a set. The players below ask for bank 0
    // and can match it only if they read slot 0 of the set.
    const std::vector<int16_t> builtIn = renderFile(song, settingsFor(8));
    ASSERT_FALSE(builtIn.empty());

    std::vector<tonvex_player*> players(4, nullptr);
    for (tonvex_player*& player : players)
        ASSERT_EQ(tonvex_open_file_with_banks(song.c_str(), &settings, banks, &player), TONVEX_OK);
    tonvex_player* synth = nullptr;
    ASSERT_EQ(tonvex_synth_open_with_banks(&settings, banks, &synth), TONVEX_OK);
    // This comes before the first render, so from here on only the four players and the synth keep
    // the set alive.
    tonvex_banks_close(banks);

    // The outer vector has its full size before the threads start. Each thread then assigns its
    // own element, and nothing moves the elements while they run.
    std::vector<std::vector<int16_t>> rendered(players.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < players.size(); ++i)
        threads.emplace_back([&, i] { rendered[i] = renderAll(players[i]); });
    // Two note-on messages for channel 0: keys 60 and 64, both at velocity 100. The synth renders
    // them on this thread while the players are still running on theirs.
    const uint8_t chord[] = {0x90, 60, 100, 0x90, 64, 100};
    ASSERT_EQ(tonvex_synth_send(synth, 0, chord, sizeof chord), TONVEX_OK);
    std::vector<int16_t> heard(2 * 4410);
    EXPECT_EQ(tonvex_render(synth, heard.data(), 4410), 4410u);
    for (std::thread& thread : threads)
        thread.join();
    for (size_t i = 0; i < players.size(); ++i) {
        EXPECT_TRUE(rendered[i] == builtIn) << "player " << i;
        tonvex_close(players[i]);
    }
    // The count of zero samples must differ from the total, so at least one sample is not silent.
    EXPECT_NE(std::count(heard.begin(), heard.end(), 0), static_cast<long>(heard.size()));
    tonvex_close(synth);
}

// The four-op choice and the silent-bank check read the set's bank, not the built-in one.
TEST(BankSet, TheBanksChoicesComeFromTheSet)
{
    // A set whose bank 0 is the built-in bank 8 (four-op throughout).
    const BankSet& builtIn = builtInBanks();
    BankSet set = builtIn;
    set.slots[0] = builtIn.slots[8];
    const std::vector<uint8_t> bytes = bankFileBytes(set);
    tonvex_banks* banks = nullptr;
    ASSERT_EQ(tonvex_banks_open_memory(bytes.data(), bytes.size(), &banks, nullptr, 0), TONVEX_OK);
    tonvex_settings settings = settingsFor(0);
    tonvex_player* synth = nullptr;
    ASSERT_EQ(tonvex_synth_open_with_banks(&settings, banks, &synth), TONVEX_OK);
    tonvex_settings chosen;
    // The settings read back hold the count actually in use. It is 6 because slot 0 holds bank 8;
    // the built-in bank 0 would give 0.
    tonvex_get_settings(synth, &chosen);
    EXPECT_EQ(chosen.four_op_channels, 6);
    tonvex_close(synth);
    // With no four-op channels the set's bank 0 can't sound and the open is refused. The same
    // settings open without a set, which shows that the refusal came from the set's bank.
    settings.four_op_channels = 0;
    EXPECT_EQ(tonvex_synth_open_with_banks(&settings, banks, &synth), TONVEX_ESILENT);
    EXPECT_EQ(tonvex_synth_open_with_banks(&settings, nullptr, &synth), TONVEX_OK);  // built-in bank 0
    tonvex_close(synth);
    tonvex_banks_close(banks);
}

} // namespace
