// The page's entry points beside the C interface: a player opened from plain numbers, so that the
// page's script needs no struct layout, and the text screen of the note view and the event log.
#include <emscripten/emscripten.h>

#include <cstring>
#include <map>
#include <string_view>

#include "library/TonvexPlayer.h"
#include "tonvex/tonvex.h"

namespace {

constexpr int ScreenRows = 19;
constexpr int ScreenColumns = 80;

// Stand-in for the library's own screen: what a terminal would show of a session's display
// writes, kept by a console of its own that the session's display is given.
struct VirtualScreen {
    char chars[ScreenRows][ScreenColumns];
    uint8_t attributes[ScreenRows][ScreenColumns];
    int row = 0;
    int column = 0;
    uint8_t attribute = 7;
    const PlayerSession* session = nullptr;

    VirtualScreen()
    {
        std::memset(chars, ' ', sizeof chars);
        std::memset(attributes, 7, sizeof attributes);
    }

    void write(std::string_view text)
    {
        for (const char c : text) {
            if (c == '\r') {
                column = 0;
            } else if (c == '\n') {
                ++row;
                column = 0;
            } else {
                if (row >= 0 && row < ScreenRows && column >= 0 && column < ScreenColumns) {
                    chars[row][column] = c;
                    attributes[row][column] = attribute;
                }
                ++column;
            }
        }
    }

    void attach(PlayerSession& target)
    {
        // A new session starts on a blank screen, as the program's display does.
        *this = VirtualScreen();
        session = &target;
        Console& console = target.console;
        console.writeDisplay = [this](std::string_view text) { write(text); };
        console.cursorLine = [this] { return row; };
        console.placeCursor = [this](int x, int line) {
            column = x;
            row = line;
        };
        console.selectAttribute = [this](int a) { attribute = static_cast<uint8_t>(a); };
        target.screenLog.shown = true;
        target.noteView.shown = true;
    }
};

std::map<const tonvex_player*, VirtualScreen> screens;

// A seek back starts a new session, whose display the screen must be given again.
void keepScreenAttached(tonvex_player* player)
{
    const auto it = screens.find(player);
    if (it != screens.end() && player->session && it->second.session != player->session.get())
        it->second.attach(*player->session);
}

} // namespace

extern "C" {

// Opens a song from `size` bytes with the given settings (-1 four-op channels: the bank's
// choice); `display` non-zero keeps the text screen for tonvex_web_screen.
EMSCRIPTEN_KEEPALIVE int tonvex_web_open(const void* data, size_t size, int bank, int fourOpChannels,
                                         unsigned sampleRate, int emulator, int loops, int display,
                                         tonvex_player** player)
{
    tonvex_settings settings;
    tonvex_default_settings(&settings);
    settings.bank = bank;
    settings.four_op_channels = fourOpChannels;
    settings.sample_rate = sampleRate;
    settings.emulator = emulator;
    settings.loops = loops;
    const int status = tonvex_open_memory(data, size, &settings, player);
    if (status == TONVEX_OK && display)
        screens[*player].attach(*(*player)->session);
    return status;
}

// Opens a synth with the given settings, as tonvex_web_open opens a song.
EMSCRIPTEN_KEEPALIVE int tonvex_web_synth_open(int bank, int fourOpChannels, unsigned sampleRate, int emulator,
                                               int display, tonvex_player** player)
{
    tonvex_settings settings;
    tonvex_default_settings(&settings);
    settings.bank = bank;
    settings.four_op_channels = fourOpChannels;
    settings.sample_rate = sampleRate;
    settings.emulator = emulator;
    const int status = tonvex_synth_open(&settings, player);
    if (status == TONVEX_OK && display)
        screens[*player].attach(*(*player)->session);
    return status;
}

// tonvex_synth_send with the frame as a double: calls from script pass no 64-bit integers whole.
EMSCRIPTEN_KEEPALIVE int tonvex_web_synth_send(tonvex_player* player, double frame, const void* bytes, size_t size)
{
    if (!(frame >= 0.0 && frame < 9.0e15))
        return TONVEX_ERANGE;
    return tonvex_synth_send(player, static_cast<uint64_t>(frame), bytes, size);
}

// The four-op channel count in effect (the bank's choice when -1 was asked).
EMSCRIPTEN_KEEPALIVE int tonvex_web_four_op_channels(const tonvex_player* player)
{
    tonvex_settings settings;
    tonvex_default_settings(&settings);
    tonvex_get_settings(player, &settings);
    return settings.four_op_channels;
}

EMSCRIPTEN_KEEPALIVE int tonvex_web_seek(tonvex_player* player, double seconds)
{
    const int status = tonvex_seek(player, seconds);
    keepScreenAttached(player);
    return status;
}

EMSCRIPTEN_KEEPALIVE void tonvex_web_close(tonvex_player* player)
{
    screens.erase(player);
    tonvex_close(player);
}

// Copies the 19 x 80 screen, row by row: characters, and PC text attributes (low nibble the
// foreground colour, high nibble the background). EINVAL for a player without a screen.
EMSCRIPTEN_KEEPALIVE int tonvex_web_screen(const tonvex_player* player, char* chars, uint8_t* attributes)
{
    const auto it = screens.find(player);
    if (it == screens.end() || !chars || !attributes)
        return TONVEX_EINVAL;
    std::memcpy(chars, it->second.chars, sizeof it->second.chars);
    std::memcpy(attributes, it->second.attributes, sizeof it->second.attributes);
    return TONVEX_OK;
}

} // extern "C"
