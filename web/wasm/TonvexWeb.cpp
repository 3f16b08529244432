// The page's entry points beside the C interface: players opened from plain numbers, so that the
// page's script needs no struct layout, and a synth's frame passed as a double.
#include <emscripten/emscripten.h>

#include "tonvex/tonvex.h"

namespace {

tonvex_settings settingsFrom(int bank, int fourOpChannels, unsigned sampleRate, int emulator, int loops)
{
    tonvex_settings settings;
    tonvex_default_settings(&settings);
    settings.bank = bank;
    settings.four_op_channels = fourOpChannels;
    settings.sample_rate = sampleRate;
    settings.emulator = emulator;
    settings.loops = loops;
    return settings;
}

// The screen kept from the open, when asked for: the page draws it.
int keepScreen(int status, tonvex_player** player, int display)
{
    if (status != TONVEX_OK || !display)
        return status;
    const int kept = tonvex_set_display(*player, 1);
    if (kept != TONVEX_OK) {
        tonvex_close(*player);
        *player = nullptr;
    }
    return kept;
}

} // namespace

extern "C" {

// Opens a song from `size` bytes (-1 four-op channels: the bank's choice) on the banks of a set
// (null: the built-in ones); `display` non-zero keeps the text screen for tonvex_get_screen.
EMSCRIPTEN_KEEPALIVE int tonvex_web_open(const void* data, size_t size, int bank, int fourOpChannels,
                                         unsigned sampleRate, int emulator, int loops, int display,
                                         const tonvex_banks* banks, tonvex_player** player)
{
    const tonvex_settings settings = settingsFrom(bank, fourOpChannels, sampleRate, emulator, loops);
    return keepScreen(tonvex_open_memory_with_banks(data, size, &settings, banks, player), player, display);
}

// Opens a synth with the given settings, as tonvex_web_open opens a song.
EMSCRIPTEN_KEEPALIVE int tonvex_web_synth_open(int bank, int fourOpChannels, unsigned sampleRate, int emulator,
                                               int display, const tonvex_banks* banks, tonvex_player** player)
{
    const tonvex_settings settings = settingsFrom(bank, fourOpChannels, sampleRate, emulator, 0);
    return keepScreen(tonvex_synth_open_with_banks(&settings, banks, player), player, display);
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

} // extern "C"
