#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fm/banks/BankFile.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScratchFolder.h"

namespace {

const std::string Demo = std::string(TONVEX_SOURCE_DIR) + "/examples/tonvex-demo.mid";
constexpr char NoDevice[] = "tonvex: no sound device (";

// A driver name SDL does not know: the notice appears whenever the program looks for a card.
struct NoSoundDriver {
    NoSoundDriver() { setenv("SDL_AUDIODRIVER", "tonvex-test-none", 1); }
    ~NoSoundDriver() { unsetenv("SDL_AUDIODRIVER"); }
};

struct Refusal {
    const char* name;
    std::vector<std::string> arguments;
    const char* errors;  // all of standard error
};

// The sound card opens when playback starts: a command line that never plays leaves it alone.
TEST(RefusedCommandLine, PrintsOnlyItsRefusal)
{
    NoSoundDriver driver;
    const Refusal refusals[] = {
        {"bank out of range", {Demo, "52"}, "bank number may only be 0..51.\n"},
        {"missing file", {"/nonexistent/song.mid"}, "/nonexistent/song.mid: No such file or directory\n"},
        {"two cards", {Demo, "0", "2"}, "number of cards may only be 1..1.\n"},
        {"four-op channels out of range", {Demo, "0", "1", "7"},
         "number of four-op channels may only be 0..6 when 1 OPL3 cards are used.\n"},
    };
    for (const Refusal& refusal : refusals) {
        const ProgramRun run = runProgram(refusal.arguments);
        EXPECT_FALSE(run.timedOut) << refusal.name;
        EXPECT_EQ(run.errors, refusal.errors) << refusal.name;
    }
}

// A bank file that cannot be used ends the program before anything is printed or opened, with
// the MIDI file's status for a file it cannot use.
TEST(RefusedCommandLine, ABankFileThatCannotBeUsedIsOneLineAndStatusTwo)
{
    NoSoundDriver driver;
    ScratchFolder folder;
    std::vector<uint8_t> damaged = bankFileBytes(builtInBanks());
    damaged[3000] ^= 1;
    const std::string wav = folder.file("out.wav");
    const struct {
        std::string file;
        std::string errors;
    } refusals[] = {
        {folder.write("cut.tvb", std::vector<uint8_t>(damaged.begin(), damaged.begin() + 100)),
         ": cut short: 100 of its " + std::to_string(damaged.size()) + " bytes\n"},
        {folder.write("damaged.tvb", damaged), ": bad checksum: the file is damaged\n"},
        {folder.write("song.tvb", readWholeFile(Demo)), ": not a tonvex bank file\n"},
        {folder.file("missing.tvb"), ": No such file or directory\n"},
    };
    for (const auto& refusal : refusals)
        for (const std::vector<std::string>& song : {std::vector<std::string>{}, {Demo}}) {
            std::vector<std::string> arguments{"--bank-file=" + refusal.file, "--wav=" + wav};
            arguments.insert(arguments.end(), song.begin(), song.end());
            const ProgramRun run = runProgram(arguments);
            EXPECT_EQ(run.status, 2) << refusal.file;
            EXPECT_EQ(run.output, "") << refusal.file;
            EXPECT_EQ(run.errors, "tonvex: " + refusal.file + refusal.errors);
            EXPECT_FALSE(std::filesystem::exists(wav)) << refusal.file;
        }
}

// Without a song the usage lists the file's banks in place of the built-in ones.
TEST(RefusedCommandLine, TheUsageListsTheBankFilesBanks)
{
    ScratchFolder folder;
    BankSet renamed = builtInBanks();
    renamed.names[0] = "My own AIL bank";
    renamed.names[51] = "Another";
    const std::string file = folder.write("named.tvb", bankFileBytes(renamed));
    const ProgramRun run = runProgram({"--bank-file=" + file});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("    Banks: 0 = My own AIL bank\n           1 = HMI (Descent, Asterix)\n"),
              std::string::npos) << run.output;
    EXPECT_NE(run.output.find("          51 = Another\n"), std::string::npos) << run.output;
}

TEST(RefusedCommandLine, PlaybackStillSaysThatThereIsNoCard)
{
    NoSoundDriver driver;
    const ProgramRun run = runProgram({"--seconds=0.05", Demo});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors.rfind(NoDevice, 0), 0u) << run.errors;
}

} // namespace
