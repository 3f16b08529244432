// The screen a library player keeps: the program's log lines and note cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/LibraryRig.h"

namespace {

// Both arrays are row by row without gaps, so tonvex_get_screen can fill them from a pointer to
// the first cell, and two screens can be compared with memcmp.
struct Screen {
    char chars[TONVEX_SCREEN_ROWS][TONVEX_SCREEN_COLUMNS];
    uint8_t attributes[TONVEX_SCREEN_ROWS][TONVEX_SCREEN_COLUMNS];

    // A row has no terminating zero, so its length is given.
    std::string row(int y) const { return std::string(chars[y], TONVEX_SCREEN_COLUMNS); }
};

Screen screenOf(tonvex_player* player)
{
    // Zeroed first, so the contents are defined even if the call below fails and the test goes on.
    Screen screen{};
    EXPECT_EQ(tonvex_get_screen(player, &screen.chars[0][0], &screen.attributes[0][0]), TONVEX_OK);
    return screen;
}

// Returns void because ASSERT_EQ needs it; a failure there leaves this helper, not the calling
// test. Frame 0 means as soon as possible, and the 256 frames rendered give the message time to be
// played.
void sendAndRender(tonvex_player* synth, std::vector<uint8_t> bytes)
{
    ASSERT_EQ(tonvex_synth_send(synth, 0, bytes.data(), bytes.size()), TONVEX_OK);
    std::vector<int16_t> frames(2 * 256);
    tonvex_render(synth, frames.data(), 256);
}

TEST(SynthScreen, ShowsTheLogAndTheNoteCellsAsTheProgramDraws)
{
    tonvex_player* synth = nullptr;
    ASSERT_EQ(tonvex_synth_open(nullptr, &synth), TONVEX_OK);
    EXPECT_EQ(tonvex_get_screen(synth, nullptr, nullptr), TONVEX_EINVAL);
    ASSERT_EQ(tonvex_set_display(synth, 1), TONVEX_OK);
    sendAndRender(synth, {0xB0, 3, 5});
    Screen screen = screenOf(synth);
    EXPECT_EQ(screen.row(0), std::string(80, ' '));
    // The log text starts at column 2, which is why the attribute is checked there.
    EXPECT_EQ(screen.row(1).substr(0, 22), "  Ctrl 3 <- 5 (ch 0)  ");
    EXPECT_EQ(screen.attributes[1][2], 8);

    // A note on the first FM channel: its row 1, the column of its pitch, the first melodic colour.
    sendAndRender(synth, {0x90, 60, 100});
    screen = screenOf(synth);
    // For key 60 this is 115 % 77 + 2 = 40, to the right of the log text that shares row 1.
    const int column = (60 + 55) % 77 + 2;
    EXPECT_NE(screen.chars[1][column], ' ');
    EXPECT_NE(screen.chars[1][column], '.');
    EXPECT_EQ(screen.attributes[1][column], 10);
    // Bent up: the glyph says so.
    sendAndRender(synth, {0xE0, 0, 0x50});
    // The bend is 0x50 << 7 = 10240, above the centre of 8192.
    EXPECT_EQ(screenOf(synth).chars[1][column], '>');
    // Released: the cell shows the grid again.
    sendAndRender(synth, {0x80, 60, 0});
    screen = screenOf(synth);
    EXPECT_EQ(screen.chars[1][column], '.');
    EXPECT_EQ(screen.attributes[1][column], 1);

    ASSERT_EQ(tonvex_set_display(synth, 0), TONVEX_OK);
    EXPECT_EQ(tonvex_get_screen(synth, nullptr, nullptr), TONVEX_EINVAL);
    tonvex_close(synth);
}

TEST(SynthScreen, ASongsScreenIsKeptThroughASeekBack)
{
    const std::string song = readWholeFile(sourcePath("examples/tonvex-demo.mid"));
    tonvex_player* player = nullptr;
    ASSERT_EQ(tonvex_open_memory(song.data(), song.size(), nullptr, &player), TONVEX_OK);
    ASSERT_EQ(tonvex_set_display(player, 1), TONVEX_OK);
    std::vector<int16_t> frames(2 * 44100);
    tonvex_render(player, frames.data(), 44100);
    const Screen before = screenOf(player);
    ASSERT_EQ(tonvex_seek(player, 0.0), TONVEX_OK);
    tonvex_render(player, frames.data(), 44100);
    const Screen after = screenOf(player);
    // Counts the drawn cells below row 0, since two blank screens would also compare equal.
    size_t cells = 0;
    for (int y = 1; y < TONVEX_SCREEN_ROWS; ++y)
        for (int x = 0; x < TONVEX_SCREEN_COLUMNS; ++x)
            cells += before.chars[y][x] != ' ';
    EXPECT_GT(cells, 10u);
    // Compares characters and colours alike after the same second has been rendered twice.
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    tonvex_close(player);
}

} // namespace
