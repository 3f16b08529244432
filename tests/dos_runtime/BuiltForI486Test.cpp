// The runtime, glibc's math and the whole program as the DOS build makes them, run here as 32-bit
// i486 code (the scripts build them with g++-multilib, gcc-12-source and glibc-source, which
// scripts/install-deps.sh installs).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace {

int runScript(const std::string& script, const std::string& arguments = "")
{
    const std::string command = "sh " TONVEX_SOURCE_DIR "/tests/dos_runtime/" + script + " " + arguments;
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(BuiltForI486, RuntimeFormatsParsesAndAllocatesAsOnThisMachine)
{
    EXPECT_EQ(runScript("i486/check-i486.sh"), 0);
}

TEST(BuiltForI486, GlibcGenericMathGivesTheSameBitsAsItsX86_64Build)
{
    // The implementation both builds could share: the same bits from either build, sample for sample.
    EXPECT_EQ(runScript("math/compare-math.sh", "1000000 generic"), 0);
}

TEST(BuiltForI486, ProgramPrintsExitsAndWritesTheChipAsTheLinuxBuildDoes)
{
    // Usage and bank list, a missing file, a refused bank, and songs' register writes tick for
    // tick on banks 0, 8 and a four-op bank with two four-op channels.
    EXPECT_EQ(runScript("i486/compare-builds.sh", TONVEX_BINARY_DIR " 20"), 0);
}
