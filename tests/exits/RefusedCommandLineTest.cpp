#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"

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

TEST(RefusedCommandLine, PlaybackStillSaysThatThereIsNoCard)
{
    NoSoundDriver driver;
    const ProgramRun run = runProgram({"--seconds=0.05", Demo});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors.rfind(NoDevice, 0), 0u) << run.errors;
}

} // namespace
