// libFuzzer target: arbitrary bytes as a MIDI file with arbitrary settings, through the library's
// C interface: open from memory, render, seek, mute, render again. The settings come from the
// last bytes, which the loader ignores after the last track, so every bank's data is exercised.
// Any crash, hang, leak or undefined behaviour is a bug; so is a render that breaks its promise.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tonvex/tonvex.h"

namespace {

constexpr size_t SettingBytes = 6;
// A little sound before and after the seek: the emulator runs at its own rate whatever the
// output rate, so sound is what an input costs most; the seek plays the song on without it.
constexpr size_t RenderFrames = 512;
constexpr int Renders = 6;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t knobs[SettingBytes] = {};
    for (size_t i = 0; i < SettingBytes && i < size; ++i)
        knobs[i] = data[size - 1 - i];

    tonvex_settings settings;
    tonvex_default_settings(&settings);
    settings.bank = knobs[0] % 53;              // 52 is out of range
    settings.four_op_channels = knobs[1] % 9 - 1;  // -1 to 7
    // Mostly the lowest rate: the emulator's share of an input stays small next to the player's.
    settings.sample_rate = (knobs[2] & 0x80) ? 8000 + (knobs[2] & 0x7F) * 1000u : 8000;
    settings.emulator = (knobs[3] & 1) ? TONVEX_EMULATOR_FAST
                        : (knobs[3] & 2) ? TONVEX_EMULATOR_NUKED_REFERENCE
                                         : TONVEX_EMULATOR_NUKED;
    settings.loops = knobs[3] >> 6 == 3 ? -1 : knobs[3] >> 6;

    tonvex_player* player = nullptr;
    const int status = tonvex_open_memory(data, size, &settings, &player);
    if (status != TONVEX_OK) {
        if (player || !tonvex_strerror(status))
            std::abort();
        return 0;
    }
    std::vector<int16_t> frames(2 * RenderFrames);
    bool ended = false;
    for (int i = 0; i < Renders; ++i) {
        if (i == Renders / 2) {
            tonvex_set_muted_channels(player, knobs[4] * 0x101u);
            if (tonvex_seek(player, knobs[5] / 32.0) != TONVEX_OK)
                std::abort();
        }
        const size_t got = tonvex_render(player, frames.data(), RenderFrames);
        if (got > RenderFrames || (ended && got > 0 && i != Renders / 2))
            std::abort();
        ended = got < RenderFrames;
    }
    // The ring-out gives every frame asked for after the end, none before it.
    if (tonvex_render_tail(player, frames.data(), RenderFrames) != (ended ? RenderFrames : 0))
        std::abort();
    tonvex_close(player);
    return 0;
}
