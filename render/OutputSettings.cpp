#include "render/OutputSettings.h"

#include <charconv>

#include "tonvex/tonvex.h"

namespace {

// The count asked, or the one the bank chooses, as a synth of the bank has it; -1 when no synth
// opens (the song then fails to open as well).
int fourOpInEffect(const RenderOptions& options)
{
    if (options.fourOpChannels >= 0)
        return options.fourOpChannels;
    tonvex_settings settings;
    tonvex_default_settings(&settings);
    settings.bank = options.bank;
    tonvex_player* synth = nullptr;
    if (tonvex_synth_open(&settings, &synth) != TONVEX_OK)
        return -1;
    tonvex_get_settings(synth, &settings);
    tonvex_close(synth);
    return settings.four_op_channels;
}

// The shortest text that reads back as the same number: two fades that differ never record alike.
std::string shortestText(double value)
{
    char text[32];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

} // namespace

std::string bankIdentity(const RenderOptions& options)
{
    const char* name = tonvex_bank_name(options.bank);
    return "bank " + std::to_string(options.bank) + ": " + (name ? name : "?");
}

std::string outputSettingsRecord(const RenderOptions& options)
{
    const int fourOp = fourOpInEffect(options);
    return "tonvex, " + bankIdentity(options) + "; four-op " +
           (fourOp >= 0 ? std::to_string(fourOp) : std::string("from the bank")) + ", emulator " +
           std::string(emulatorName(options.emulator)) + ", loops " + std::to_string(options.loops) + ", fade " +
           shortestText(options.fadeSeconds) + " s";
}
