// tonvex-synth on a real terminal: the status line and the screen, the keys, and the terminal
// given back as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>

#include "tests/exits/PlayerInTerminal.h"

namespace {

// What a terminal shows after the program's bytes: the text of its rows. It knows what the
// program sends: carriage return, line feed, cursor up, down and to a column, colours (ignored).
std::vector<std::string> screenRows(const std::string& transcript)
{
    std::vector<std::string> rows(1);
    size_t row = 0;
    size_t column = 0;
    for (size_t i = 0; i < transcript.size(); ++i) {
        const char c = transcript[i];
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            ++row;
        } else if (c == '\x1b' && i + 1 < transcript.size() && transcript[i + 1] == '[') {
            size_t end = i + 2;
            while (end < transcript.size() && !std::isalpha(static_cast<unsigned char>(transcript[end])))
                ++end;
            if (end == transcript.size())
                break;
            const std::string parameter = transcript.substr(i + 2, end - i - 2);
            const long n = parameter.empty() || parameter[0] == '?' ? 1 : std::atol(parameter.c_str());
            if (transcript[end] == 'A')
                row = row >= static_cast<size_t>(n) ? row - n : 0;
            else if (transcript[end] == 'B')
                row += n;
            else if (transcript[end] == 'G')
                column = n > 0 ? n - 1 : 0;
            i = end;
            continue;
        } else {
            if (rows.size() <= row)
                rows.resize(row + 1);
            if (rows[row].size() <= column)
                rows[row].resize(column + 1, ' ');
            rows[row][column++] = c;
            continue;
        }
        if (rows.size() <= row)
            rows.resize(row + 1);
    }
    return rows;
}

// Reads until a row of the screen holds `text`.
bool showsRow(PlayerInTerminal& synth, const std::string& text)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        for (const std::string& row : screenRows(synth.transcript))
            if (row.find(text) != std::string::npos)
                return true;
        if (std::chrono::steady_clock::now() > deadline || !synth.readSome(20))
            return false;
    }
}

TEST(SynthTerminal, KeysChangeTheBankSilenceAndQuit)
{
    std::string fifo = "/tmp/tonvex-synth-keys-XXXXXX";
    close(mkstemp(fifo.data()));
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    PlayerInTerminal synth;
    synth.programName = "tonvex-synth";
    ASSERT_TRUE(synth.start({"--input=" + fifo, "--output=none"}));
    const auto limit = std::chrono::seconds(10);
    EXPECT_TRUE(showsRow(synth, "bank 0 | in " + fifo + " | out none"));

    // A note and a log line reach the screen, as the player draws them.
    const int writer = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    const uint8_t bytes[] = {0xB0, 3, 5, 0x90, 60, 100};
    ASSERT_EQ(write(writer, bytes, sizeof bytes), static_cast<ssize_t>(sizeof bytes));
    EXPECT_TRUE(showsRow(synth, "Ctrl 3 <- 5 (ch 0)"));

    synth.send("+");
    EXPECT_TRUE(showsRow(synth, "bank 1 | in "));
    synth.send("\x1b[A");  // up
    EXPECT_TRUE(showsRow(synth, "bank 2 | in "));
    synth.send("\x1b[B-");  // down, then -
    EXPECT_TRUE(showsRow(synth, "bank 0 | in "));
    synth.send("-");  // round to the last bank
    EXPECT_TRUE(showsRow(synth, "bank 51 | in "));
    synth.send(" ");
    synth.send("q");
    const int status = synth.waitForExit(limit);
    close(writer);
    unlink(fifo.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(sameMode(synth.currentMode(), synth.startMode));
    // The cursor comes back, in the terminal's own colours.
    const size_t shown = synth.transcript.rfind("\x1b[?25h");
    ASSERT_NE(shown, std::string::npos);
    EXPECT_GT(shown, synth.transcript.rfind("\x1b[?25l"));
}

} // namespace
