/*
 * Checks the program's command line from the outside: each test hands an argument list to
 * runProgram and judges only the exit status, output and error text that come back. Tests that
 * need a song name the demo file in the source tree, and those that play it keep the run short
 * with --fast, --opl=none and a small --seconds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/RunProgram.h"

namespace {

const std::string Demo = std::string(TONVEX_SOURCE_DIR) + "/examples/tonvex-demo.mid";

TEST(CommandLine, NoArgumentsPrintsUsageWithStatusZero)
{
    const ProgramRun run = runProgram({});
    EXPECT_EQ(run.status, 0);
    // Searching backwards from position 0 can match only at the very start, so the banner has to
    // come first.
    EXPECT_EQ(run.output.rfind("TONVEX_A: MIDI player for OPL3 hardware\n", 0), 0u);
    EXPECT_NE(run.output.find("\n    Banks: 0 = AIL"), std::string::npos);
    EXPECT_NE(run.output.find("          51 = Varrow 51 (selection of 4op and 2op)\n"), std::string::npos);
    // Redirected streams carry no escape sequences and no live display.
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos);
    EXPECT_EQ(run.errors, "");
}

TEST(CommandLine, HelpAddsTheHostOptions)
{
    const ProgramRun run = runProgram({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("Usage: tonvex <midifilename>"), std::string::npos);
    EXPECT_NE(run.output.find("--opl="), std::string::npos);
    EXPECT_NE(run.output.find("--keys="), std::string::npos);
}

TEST(CommandLine, BadHostOptionsAreOneLineAndStatusOne)
{
    // The demo file follows each option, so a missing file name cannot be what causes the status
    // 1.
    for (const char* option : {"--bogus", "--opl=loud", "--seconds=abc", "--rate=12", "--emulator=nuked-ref",
                               "--emulator="}) {
        const ProgramRun run = runProgram({option, Demo});
        EXPECT_EQ(run.status, 1) << option;
        EXPECT_EQ(run.output, "") << option;
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << option;
        EXPECT_NE(run.errors.find(option), std::string::npos) << run.errors;
    }
}

TEST(CommandLine, WordsAfterTheFileNameBelongToThePlayer)
{
    // "-1" after the file name is the tester's bank number, not a host option.
    const ProgramRun run = runProgram({"--fast", "--opl=none", "--seconds=0.2", "--", Demo, "-1"});
    EXPECT_EQ(run.status, 0) << run.errors;
    // Two four-op channels use up four dual-op ones, which leaves 14 of the OPL3's 18.
    EXPECT_NE(run.output.find("Setting up the operators as 2 four-op channels, 14 dual-op channels.\n"),
              std::string::npos);
}

TEST(CommandLine, MostlyFourOpBankIsRefusedWithAnExplicitZeroAndPlaysOtherwise)
{
    const ProgramRun refused = runProgram({"--fast", "--opl=none", "--seconds=1", Demo, "8", "1", "0"});
    // The refusal also exits with 0, so only the error text tells it from a song that played.
    EXPECT_EQ(refused.status, 0);
    EXPECT_EQ(refused.errors,
              "ERROR: You have selected a bank that consists almost exclusively of four-op patches.\n"
              "       The results (silence + much cpu load) would be probably\n"
              "       not what you want, therefore ignoring the request.\n");
    const ProgramRun played = runProgram({"--fast", "--opl=none", "--seconds=1", Demo, "8"});
    EXPECT_EQ(played.status, 0);
    EXPECT_EQ(played.errors, "");
    EXPECT_NE(played.output.find("as 6 four-op channels"), std::string::npos);
}

} // namespace
