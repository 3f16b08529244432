// The committed tables are exactly what the bank compiler makes of the committed sources.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "fm/banks/BankTable.h"
#include "fm/banks/BankSet.h"

#ifndef TONVEX_BANKS_TOOL
#define TONVEX_BANKS_TOOL TONVEX_BINARY_DIR "/tools/tonvex-banks"
#endif

namespace {

// Binary mode keeps line ends as they are, which a byte-for-byte comparison needs. A file that
// cannot be opened gives an empty string.
std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Returns what the command writes to standard output; its errors are included only if the command
// redirects them. The status is what pclose reports, so 0 means a clean exit and other values are
// not plain exit codes, and -1 also stands for a pipe that could not be opened.
std::string commandOutput(const std::string& command, int& status)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        status = -1;
        return output;
    }
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    status = pclose(pipe);
    return output;
}

TEST(BankRebuild, TheSourcesCompileToTheCommittedTablesByteForByte)
{
    // The process id keeps test processes running at the same time from writing the same file.
    const std::string output = testing::TempDir() + "tonvex-banks-rebuild-" + std::to_string(getpid()) + ".cpp";
    int status = 0;
    const std::string log = commandOutput(std::string(TONVEX_BANKS_TOOL) + " build " TONVEX_SOURCE_DIR
                                          "/fm/banks/sources " + output + " 2>&1",
                                          status);
    ASSERT_EQ(status, 0) << log;
    const std::string rebuilt = fileText(output);
    const std::string committed = fileText(TONVEX_SOURCE_DIR "/fm/banks/generated/BankData.cpp");
    // An unreadable file reads as empty, and two empty texts would compare equal.
    ASSERT_FALSE(committed.empty());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both whole files.
    EXPECT_TRUE(rebuilt == committed) << "fm/banks/generated/BankData.cpp is not what the sources give; "
                                         "regenerate it as its first lines say (" << log << ")";
    std::remove(output.c_str());
}

TEST(BankRebuild, TextListsPairsThenEntriesSlotsAndNamesOfTheCompiledTables)
{
    int status = 0;
    const std::string text = commandOutput(std::string(TONVEX_BANKS_TOOL) + " --text", status);
    ASSERT_EQ(status, 0);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // One line per record lets the offsets below address any record directly; a wrong count must
    // stop the test before they are used as indices.
    ASSERT_EQ(lines.size(), OperatorPairCount + InstrumentEntryCount + BankCount * SlotCount + BankCount);
    EXPECT_EQ(lines[0], "pair 0 01 F2 F4 00 01 F2 F7 00 8F 06 08 00");
    EXPECT_EQ(lines[359], "pair 359 30 F0 F3 01 30 F1 F4 01 54 00 0A 0C");  // tune +12 as its byte
    const size_t entries = OperatorPairCount;
    EXPECT_EQ(lines[entries], "entry 0 0 0 0 1560 1560");
    EXPECT_EQ(lines[entries + 649], "entry 649 598 599 0 1800 1800");
    const size_t slots = entries + InstrumentEntryCount;
    EXPECT_EQ(lines[slots], "slot 0 0 0");
    // Slots are listed bank by bank, so bank 8 starts after eight full banks, and its slot 0 uses
    // the entry 649 checked above.
    EXPECT_EQ(lines[slots + 8 * SlotCount], "slot 8 0 649");
    const size_t names = slots + BankCount * SlotCount;
    // The line just before the names is the last slot of the last bank.
    EXPECT_EQ(lines[names - 1], "slot 51 255 " + std::to_string(builtInBanks().instrumentFor(51, 255)));
    EXPECT_EQ(lines[names + 5], "name 5 DMX (Doom           :: partially 4op)");
    EXPECT_EQ(lines.back(), "name 51 Varrow 51 (selection of 4op and 2op)");
}

} // namespace
