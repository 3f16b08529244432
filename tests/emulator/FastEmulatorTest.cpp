// The fast core behind the emulator interface gives what adplug's core gives when driven
// directly, however many writes come between two blocks of sound.
#include <gtest/gtest.h>

#include <adplug/woodyopl.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "emulator/OplEmulator.h"

namespace {

constexpr uint32_t RateHz = 44100;

struct Step {
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    size_t frames = 0;
};

// A note on channel 0 (an organ tone, held), then `filler` rewrites of its frequency's low byte.
std::vector<std::pair<uint16_t, uint8_t>> noteThenFiller(size_t filler)
{
    std::vector<std::pair<uint16_t, uint8_t>> writes = {
        {0x105, 0x01}, {0x020, 0x01}, {0x023, 0x01}, {0x040, 0x10}, {0x043, 0x00}, {0x060, 0xF0},
        {0x063, 0xF0}, {0x080, 0x77}, {0x083, 0x77}, {0x0C0, 0x31}, {0x0A0, 0x98}, {0x0B0, 0x31},
    };
    for (size_t i = 0; i < filler; ++i)
        writes.push_back({0x0A0, static_cast<uint8_t>(0x98 + (i & 1))});
    return writes;
}

std::vector<int16_t> throughInterface(const std::vector<Step>& steps)
{
    OplEmulator emulator = makeFastEmulator(RateHz);
    std::vector<int16_t> samples;
    for (const Step& step : steps) {
        for (const auto& [reg, value] : step.writes)
            emulator.writeRegister(reg, value);
        std::vector<int16_t> block(2 * step.frames);
        emulator.generate(block.data(), step.frames);
        samples.insert(samples.end(), block.begin(), block.end());
    }
    return samples;
}

std::vector<int16_t> direct(const std::vector<Step>& steps)
{
    OPLChipClass chip;
    chip.adlib_init(RateHz, 2, 2);
    std::vector<int16_t> samples;
    for (const Step& step : steps) {
        for (const auto& [reg, value] : step.writes)
            chip.adlib_write(reg, value);
        std::vector<int16_t> block(2 * step.frames);
        chip.adlib_getsample(block.data(), static_cast<Bits>(step.frames));
        samples.insert(samples.end(), block.begin(), block.end());
    }
    return samples;
}

} // namespace

TEST(FastEmulator, WritesWaitingForTheCoresTurnSoundAsWrittenDirectly)
{
    const std::vector<std::vector<Step>> cases = {
        {{noteThenFiller(0), 300}, {{{0x0B0, 0x11}}, 300}},               // a note and its release
        {{noteThenFiller(5000), 400}},                                      // more writes than wait at once
        {{noteThenFiller(12000), 0}, {{}, 200}, {noteThenFiller(3), 23}},   // a long run without sound
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        const std::vector<int16_t> expected = direct(cases[c]);
        int peak = 0;
        for (const int16_t sample : expected)
            peak = std::max(peak, std::abs(static_cast<int>(sample)));
        EXPECT_GT(peak, 100) << c;  // the note sounds
        EXPECT_EQ(throughInterface(cases[c]), expected) << c;
    }
}
