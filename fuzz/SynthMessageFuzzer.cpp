// libFuzzer target: arbitrary bytes as live MIDI through the synth's C interface, sent in pieces at
// arbitrary frames between renders. The first bytes pick the settings; then each piece is a frame
// step, a length and that many bytes. Any crash, hang, leak or undefined behaviour is a bug; so is
// a render that gives fewer frames than asked or a status the interface does not promise.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tonvex/tonvex.h"

namespace {

constexpr size_t SettingBytes = 3;
constexpr size_t RenderFrames = 256;
constexpr int MostRenders = 32;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < SettingBytes)
        return 0;
    tonvex_settings settings;
    tonvex_default_settings(&settings);
    settings.bank = data[0] % 52;
    settings.four_op_channels = data[1] % 8 - 1;
    settings.sample_rate = 8000;  // the emulator's share of an input stays small
    settings.emulator = (data[2] & 1) ? TONVEX_EMULATOR_FAST
                        : (data[2] & 2) ? TONVEX_EMULATOR_NUKED_REFERENCE
                                        : TONVEX_EMULATOR_NUKED;
    tonvex_player* synth = nullptr;
    const int status = tonvex_synth_open(&settings, &synth);
    if (status != TONVEX_OK) {
        if (synth || status != TONVEX_ESILENT)
            std::abort();
        return 0;
    }
    std::vector<int16_t> frames(2 * RenderFrames);
    uint64_t frame = 0;
    int renders = 0;
    for (size_t at = SettingBytes; at + 2 <= size && renders < MostRenders;) {
        // Steps back in time too: a frame behind the last one sent, or already rendered.
        frame = data[at] & 0x80 ? frame + (data[at] & 0x7F) * 97u : frame - std::min<uint64_t>(frame, data[at] * 31u);
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        const int sent = tonvex_synth_send(synth, frame, data + at + 2, length);
        if (sent != TONVEX_OK && sent != TONVEX_EFULL)
            std::abort();
        at += 2 + length;
        if (data[at - 1] & 1) {
            if (tonvex_render(synth, frames.data(), RenderFrames) != RenderFrames)
                std::abort();
            ++renders;
        }
    }
    if (tonvex_render(synth, frames.data(), RenderFrames) != RenderFrames)
        std::abort();
    tonvex_close(synth);
    return 0;
}
