// argc and argv from a PSP's command tail and the environment block's program path.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/runtime/CommandLine.h"

namespace {

std::vector<std::string> argumentsOf(const std::string& tail, const std::string& environment, int lengthByte = -1)
{
    uint8_t psp[256] = {};
    psp[0x80] = static_cast<uint8_t>(lengthByte >= 0 ? lengthByte : static_cast<int>(tail.size()));
    std::memcpy(psp + 0x81, tail.data(), std::min<size_t>(tail.size(), 127));
    if (tail.size() < 127)
        psp[0x81 + tail.size()] = '\r';
    dosrt::CommandLine line;
    line.build(psp, reinterpret_cast<const uint8_t*>(environment.data()), environment.size());
    std::vector<std::string> result;
    for (int i = 0; i < line.count; ++i)
        result.emplace_back(line.arguments[i]);
    EXPECT_EQ(line.arguments[line.count], nullptr);
    return result;
}

const char EnvironmentBytes[] = "PATH=C:\\DOS\0COMSPEC=C:\\COMMAND.COM\0\0\1\0C:\\TONVEX.EXE";
const std::string Environment(EnvironmentBytes, sizeof EnvironmentBytes);  // with the path's zero

} // namespace

TEST(CommandLine, SplitsTheTailOnBlanks)
{
    using Words = std::vector<std::string>;
    EXPECT_EQ(argumentsOf("", Environment), Words({"C:\\TONVEX.EXE"}));
    EXPECT_EQ(argumentsOf(" SONG.MID 8  2\t1 ", Environment), Words({"C:\\TONVEX.EXE", "SONG.MID", "8", "2", "1"}));
    EXPECT_EQ(argumentsOf(" --opl-log=LOG.TXT --fast", Environment),
              Words({"C:\\TONVEX.EXE", "--opl-log=LOG.TXT", "--fast"}));
    // The length byte bounds the tail; a CR ends it sooner.
    EXPECT_EQ(argumentsOf(" A B C", Environment, 4), Words({"C:\\TONVEX.EXE", "A", "B"}));
    EXPECT_EQ(argumentsOf(" A\rB", Environment, 4), Words({"C:\\TONVEX.EXE", "A"}));
    // A full tail of one-letter words, and a length byte past the PSP's 127.
    std::string full;
    while (full.size() < 126)
        full += " x";
    full += " ";
    const Words words = argumentsOf(full, Environment, 255);
    EXPECT_EQ(words.size(), 1u + 63u);
}

TEST(CommandLine, ProgramPathFallsBackWhereTheEnvironmentHasNone)
{
    using Words = std::vector<std::string>;
    EXPECT_EQ(argumentsOf(" X", ""), Words({"TONVEX", "X"}));
    // Cut before the path ends, or no path after the count.
    EXPECT_EQ(argumentsOf(" X", Environment.substr(0, 45)), Words({"TONVEX", "X"}));
    EXPECT_EQ(argumentsOf(" X", std::string("A=1\0\0\1\0\0", 9)), Words({"TONVEX", "X"}));
    EXPECT_EQ(argumentsOf(" X", std::string("\0\1\0D:\\T.EXE\0", 12)), Words({"D:\\T.EXE", "X"}));
    EXPECT_EQ(argumentsOf(" X", std::string(300, 'A')), Words({"TONVEX", "X"}));
    std::string longPath = std::string("\0\1\0", 3) + std::string(200, 'P') + std::string(1, '\0');
    EXPECT_EQ(argumentsOf(" X", longPath), Words({"TONVEX", "X"}));
}
