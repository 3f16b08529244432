#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/exits/PlayerInTerminal.h"

namespace {

using namespace std::chrono_literals;

std::string be32(uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A file made to cost far more than its length: 4,000 notes at one tick, due again 0.6 ms later
// (division 1666), in the first of 65,535 announced tracks; the rest of the half megabyte is a
// long text event, so the others are missing tracks that a pass must not walk.
std::string costlySong()
{
    std::string body;
    for (int i = 0; i < 4000; ++i) {
        body += std::string("\x00\x90", 2) + static_cast<char>(24 + i % 96) + "\x64";
        body += std::string("\x00\x80", 2) + static_cast<char>(24 + i % 96) + "\x40";
    }
    // Delta 1, then a text event of 2^19 bytes (its length as the quantity A0 80 00), then the end.
    body += std::string("\x01\xFF\x01\xA0\x80\x00", 6) + std::string(1 << 19, 'x');
    body += std::string("\x00\xFF\x2F\x00", 4);
    return std::string("MThd\0\0\0\6\0\1\xFF\xFF\x06\x82", 14) + "MTrk" + be32(static_cast<uint32_t>(body.size())) + body;
}

TEST(CostlyFileLive, KeysAreAnsweredAtOnceWhileAFileBeyondTheWorkBoundPlays)
{
    char path[] = "/tmp/tonvex-costly-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string song = costlySong();
    ASSERT_EQ(write(fd, song.data(), song.size()), static_cast<ssize_t>(song.size()));
    close(fd);

    PlayerInTerminal player;
    ASSERT_TRUE(player.start({"--opl=none", path}));
    ASSERT_TRUE(player.readUntil("\x1b[?25l", 20s)) << player.transcript;
    player.readFor(1s);
    const auto quit = PlayerInTerminal::Clock::now();
    player.send("q");
    const int status = player.waitForExit(10s);
    const auto answered = PlayerInTerminal::Clock::now() - quit;
    std::remove(path);
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Unbounded, one iteration of this file takes seconds; bounded, a few milliseconds.
    EXPECT_LT(answered, 2s);
}

} // namespace
