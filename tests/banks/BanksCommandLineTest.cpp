// tonvex-banks's own words on its command line: help and version as every program gives them, and
// a command it does not know.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tonvex/tonvex.h"

#ifndef TONVEX_BANKS_TOOL
#define TONVEX_BANKS_TOOL TONVEX_BINARY_DIR "/tools/tonvex-banks"
#endif

TEST(BanksCommandLine, HelpAndVersionGoToStandardOutputAndAnUnknownCommandIsRefused)
{
    const ProgramRun help = runProgramAt(TONVEX_BANKS_TOOL, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.errors, "");
    EXPECT_EQ(help.output.rfind("usage:\n  tonvex-banks --text\n", 0), 0u) << help.output;
    EXPECT_NE(help.output.find("\n  tonvex-banks --help, --version\n"), std::string::npos) << help.output;

    const ProgramRun version = runProgramAt(TONVEX_BANKS_TOOL, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, std::string("tonvex-banks ") + TONVEX_VERSION + "\n");
    EXPECT_EQ(version.errors, "");

    // The usage that help prints, on standard error.
    for (const std::vector<std::string>& refused : {std::vector<std::string>{"--helps"}, {"--help", "build"}, {"help"}}) {
        const ProgramRun run = runProgramAt(TONVEX_BANKS_TOOL, refused);
        EXPECT_EQ(run.status, 1) << refused[0];
        EXPECT_EQ(run.output, "") << refused[0];
        EXPECT_EQ(run.errors, help.output) << refused[0];
    }
}
