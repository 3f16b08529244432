// The exact core sample for sample against Debian's Nuked OPL3 driven as the reference emulator
// drives it: at the chip's corners (each waveform, feedback, rhythm mode, the four-operator
// connections, envelope rates at their ends, vibrato and tremolo depths, key scaling, the stereo
// bits, the writes the chip ignores), and under random writes between random blocks.
#include <gtest/gtest.h>

extern "C" {
#include <adplug/nukedopl.h>
}

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "emulator/Opl3Chip.h"
#include "emulator/OplEmulator.h"

namespace {

using Writes = std::vector<std::pair<uint16_t, uint8_t>>;

struct Step {
    Writes writes;
    size_t frames;
};

struct Case {
    std::string name;
    std::vector<Step> steps;
    int loudest = 1000;        // the reference's peak must reach it: the case sounds
    bool minusOnes = false;    // the reference gives runs of -1 (operators at full attenuation)
};

// An instrument on a channel: 0x20, 0x40, 0x60, 0x80, 0xE0 of modulator and carrier, then 0xC0.
struct Voice {
    uint8_t mod[5];
    uint8_t car[5];
    uint8_t connection = 0x30;
};
constexpr Voice Organ = {{0x21, 0x10, 0xF4, 0x56, 0}, {0x21, 0x00, 0xF4, 0x56, 0}};
constexpr Voice Pluck = {{0x01, 0x1A, 0xF2, 0x35, 0}, {0x01, 0x00, 0xF5, 0x46, 0}};

uint16_t channelRegister(int channel, int group) { return static_cast<uint16_t>(0x100 * (channel / 9) + group + channel % 9); }
uint16_t slotRegister(int channel, int op, int group)
{
    const int inBank = channel % 9;
    return static_cast<uint16_t>(0x100 * (channel / 9) + group + 8 * (inBank / 3) + inBank % 3 + 3 * op);
}

Writes voice(int channel, const Voice& v, uint16_t fnum = 0x244, int block = 4, bool key = true)
{
    Writes w;
    const int groups[5] = {0x20, 0x40, 0x60, 0x80, 0xE0};
    for (int i = 0; i < 5; ++i) {
        w.push_back({slotRegister(channel, 0, groups[i]), v.mod[i]});
        w.push_back({slotRegister(channel, 1, groups[i]), v.car[i]});
    }
    w.push_back({channelRegister(channel, 0xC0), v.connection});
    w.push_back({channelRegister(channel, 0xA0), static_cast<uint8_t>(fnum & 0xFF)});
    w.push_back({channelRegister(channel, 0xB0), static_cast<uint8_t>((key ? 0x20 : 0) | block << 2 | fnum >> 8)});
    return w;
}

Writes operator+(Writes a, const Writes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<int16_t> reference(const std::vector<Step>& steps, uint32_t rateHz)
{
    auto chip = std::make_unique<opl3_chip>();
    OPL3_Reset(chip.get(), rateHz ? rateHz : opl3::ChipRateHz);
    std::vector<int16_t> out;
    for (const Step& step : steps) {
        for (const auto& [reg, value] : step.writes)
            OPL3_WriteReg(chip.get(), reg, value);
        for (size_t i = 0; i < step.frames; ++i) {
            int16_t frame[2];
            rateHz ? OPL3_GenerateResampled(chip.get(), frame) : OPL3_Generate(chip.get(), frame);
            out.insert(out.end(), frame, frame + 2);
        }
    }
    return out;
}

// rateHz 0: the core's native step at the chip's rate; otherwise the emulator interface.
std::vector<int16_t> core(const std::vector<Step>& steps, uint32_t rateHz)
{
    auto chip = std::make_unique<opl3::Chip>();
    OplEmulator emulator;
    if (rateHz)
        emulator = makeNukedEmulator(rateHz);
    else
        chip->reset(opl3::ChipRateHz);
    std::vector<int16_t> out;
    for (const Step& step : steps) {
        for (const auto& [reg, value] : step.writes)
            rateHz ? emulator.writeRegister(reg, value) : chip->write(reg, value);
        std::vector<int16_t> block(2 * step.frames);
        rateHz ? emulator.generate(block.data(), step.frames) : chip->generateNative(block.data(), step.frames);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

std::vector<Case> corners()
{
    std::vector<Case> cases;
    // Each waveform on both operators, without the OPL3 bit (4-7 fall back to 0-3) and with it.
    for (int opl3 = 0; opl3 < 2; ++opl3)
        for (int wf = 0; wf < 8; ++wf) {
            Voice v = Organ;
            v.mod[4] = v.car[4] = static_cast<uint8_t>(wf);
            cases.push_back({"waveform " + std::to_string(wf) + (opl3 ? " in OPL3 mode" : ""),
                             {{Writes{{0x105, static_cast<uint8_t>(opl3)}} + voice(0, v), 1500}}});
        }
    // Feedback 0-7 on the modulator, in both connections.
    for (int fb = 0; fb < 8; ++fb)
        for (int con = 0; con < 2; ++con) {
            Voice v = Pluck;
            v.connection = static_cast<uint8_t>(0x30 | fb << 1 | con);
            cases.push_back({"feedback " + std::to_string(fb) + " connection " + std::to_string(con), {{voice(4, v), 2500}}});
        }
    // Rhythm mode: each drum alone, all together, then the mode left while they sound.
    const Writes drumVoices = voice(6, Pluck, 0x244, 4, false) + voice(7, Organ, 0x1C0, 5, false) + voice(8, Pluck, 0x2A0, 3, false);
    for (const uint8_t bits : {0x30, 0x28, 0x24, 0x22, 0x21, 0x3F})
        cases.push_back({"rhythm " + std::to_string(bits),
                         {{drumVoices + Writes{{0xBD, bits}}, 1500}, {{{0xBD, 0x20}}, 800}, {{{0xBD, bits}, {0xBD, 0x00}}, 800}},
                         500});
    // Four-operator pairs in each connection, on both banks, then unpaired while they sound
    // (the routing stays until the next connection write) and OPL3 mode left.
    for (int con = 0; con < 4; ++con) {
        Writes w = {{0x105, 1}, {0x104, 0x3F}};
        for (const int ch : {0, 11}) {
            Voice first = Pluck, second = Organ;
            first.connection = static_cast<uint8_t>(0x30 | 0x06 | con >> 1);
            second.connection = static_cast<uint8_t>(0x30 | (con & 1));
            w = w + voice(ch + 3, second, 0x300, 2, false) + voice(ch, first);
        }
        cases.push_back({"four-op connection " + std::to_string(con),
                         {{w, 2000}, {{{0x104, 0x00}}, 500}, {{{0xC0, 0x31}, {0x1C3, 0x30}}, 500}, {{{0x105, 0}, {0xB0, 0x31}}, 500}}});
    }
    // Envelope rates at their ends: attack 15 (instant) and 0 (never), decay and release 15 and 0,
    // with key scaling of rate at the top and bottom blocks.
    {
        const Voice instant = {{0x10, 0x00, 0xFF, 0x0F, 0}, {0x10, 0x00, 0xFF, 0xFF, 0}};
        const Voice frozen = {{0x00, 0x00, 0x0F, 0xF0, 0}, {0x30, 0x00, 0x1F, 0x00, 0}};
        cases.push_back({"envelope rates at their ends",
                         {{voice(0, instant, 0x3FF, 7) + voice(1, frozen, 0x100, 0) + voice(2, instant, 0x080, 0), 3000},
                          {{{0xB0, 0x1F}, {0xB1, 0x01}, {0xB2, 0x00}}, 3000}}});
    }
    // Tremolo and vibrato at both depths (register 0xBD bits 7 and 6), over a whole tremolo period.
    for (const uint8_t depth : {0x00, 0x40, 0x80, 0xC0}) {
        const Voice wobble = {{0xE1, 0x10, 0xF0, 0x0F, 0}, {0xC1, 0x00, 0xF0, 0x0F, 0}};
        cases.push_back({"tremolo and vibrato " + std::to_string(depth),
                         {{Writes{{0xBD, depth}} + voice(0, wobble, 0x3FF, 6) + voice(1, wobble, 0x0FF, 2), 14000}}});
    }
    // Key scaling of level, each of its four depths, at a high and a low note; with note select.
    for (int ksl = 0; ksl < 4; ++ksl)
        for (const uint8_t noteSelect : {0x00, 0x40}) {
            Voice v = Organ;
            v.mod[1] = static_cast<uint8_t>(ksl << 6 | 0x10);
            v.car[1] = static_cast<uint8_t>(ksl << 6);
            v.car[0] |= 0x10;
            cases.push_back({"key scale level " + std::to_string(ksl) + " note select " + std::to_string(noteSelect),
                             {{Writes{{0x08, noteSelect}} + voice(0, v, 0x3C0, 7) + voice(1, v, 0x1C0, 1), 2000}}});
        }
    // A key-on halfway through the release restarts the phase but not the envelope.
    cases.push_back({"key-on in mid-release",
                     {{voice(0, Pluck), 2000}, {{{0xB0, 0x11}}, 300}, {{{0xB0, 0x31}}, 1500}, {{{0xB0, 0x11}}, 3000}}});
    // The stereo bits in OPL3 mode, on channels that the left and right mixes reach a sample apart.
    {
        Voice left = Organ, right = Pluck, none = Organ;
        left.connection = 0x11;
        right.connection = 0x20;
        none.connection = 0x00;
        cases.push_back({"stereo bits",
                         {{Writes{{0x105, 1}} + voice(0, left) + voice(8, right, 0x200, 5) + voice(17, right, 0x180, 5) +
                               voice(16, none),
                           2000}}});
    }
    // Operators at full attenuation still turn: keyed off from power-on, they give 0 and -1 by the
    // sign of their phase, and the -1s reach the mix.
    cases.push_back({"silent operators' sign",
                     {{voice(0, Organ, 0x155, 6, false) + voice(10, Pluck, 0x2AA, 3, false) + Writes{{0x105, 1}, {0xE3, 4}}, 3000}},
                     0, true});
    // Writes to registers the chip does not have change nothing. Only bit 8 of an address picks
    // the bank, so 0x2B0 and 0x3E0 are the registers 0xB0 and 0x1E0: the first keys channel 0 off
    // (at block 0) before its first sample, so the case sounds that note's release, the second
    // sets a waveform of channel 9, which is silent.
    cases.push_back({"ignored registers",
                     {{voice(0, Organ) + Writes{{0x26, 0xFF}, {0x1A9, 0xFF}, {0x1BD, 0xFF}, {0xD0, 0xFF}, {0x10F, 0xFF},
                                                {0x2B0, 0x00}, {0x3E0, 0x07}, {0x18, 0xFF}, {0x106, 0xFF}, {0xFE, 0x07}},
                       2000}}});
    return cases;
}

} // namespace

TEST(Opl3Core, CornersSoundAsTheReference)
{
    for (const Case& c : corners()) {
        for (const uint32_t rate : {0u, 44100u}) {
            SCOPED_TRACE(c.name + (rate ? " at 44100 Hz" : " at the chip's rate"));
            const std::vector<int16_t> expected = reference(c.steps, rate);
            int peak = 0;
            size_t minusOnes = 0;
            for (const int16_t sample : expected) {
                peak = std::max(peak, std::abs(static_cast<int>(sample)));
                minusOnes += sample == -1;
            }
            EXPECT_GE(peak, c.loudest);
            if (c.minusOnes) {
                EXPECT_GT(minusOnes, expected.size() / 8);
            }
            const std::vector<int16_t> got = core(c.steps, rate);
            ASSERT_EQ(got.size(), expected.size());
            const auto differs = std::mismatch(expected.begin(), expected.end(), got.begin());
            EXPECT_TRUE(differs.first == expected.end())
                << "first difference at sample " << (differs.first - expected.begin()) << ": " << *differs.first
                << " expected, " << *differs.second << " given";
        }
    }
}

// Writes biased toward registers that exist and instruments that sound, with every register of
// both banks now and then, between blocks of random length; the chip's own rate and resampled ones.
TEST(Opl3Core, RandomWritesSoundAsTheReference)
{
    constexpr uint8_t Groups[] = {0x20, 0x40, 0x60, 0x80, 0xE0, 0xA0, 0xB0, 0xC0};
    constexpr uint16_t ChipWide[] = {0x104, 0x105, 0x008, 0x0BD, 0x001};
    for (uint32_t seed = 0; seed < 60; ++seed) {
        std::mt19937 random(seed);
        const uint32_t rates[] = {0, 44100, 22050, 31337};
        const uint32_t rate = rates[seed % 4];
        std::vector<Step> steps;
        for (int s = 0; s < 120; ++s) {
            Step step;
            for (int w = static_cast<int>(random() % 24); w > 0; --w) {
                uint16_t reg;
                uint8_t value = static_cast<uint8_t>(random());
                const uint32_t pick = random() % 10;
                if (pick < 8) {
                    const uint8_t group = Groups[random() % 8];
                    reg = static_cast<uint16_t>(group + random() % (group >= 0xA0 ? 9 : 22));
                    if (group == 0x60)
                        value |= 0x80;  // an attack that is heard
                } else {
                    reg = pick == 8 ? ChipWide[random() % 5] : static_cast<uint16_t>(random() % 256);
                }
                step.writes.push_back({static_cast<uint16_t>(reg | (random() % 2) << 8), value});
            }
            step.frames = random() % 700;
            steps.push_back(step);
        }
        const std::vector<int16_t> expected = reference(steps, rate);
        const std::vector<int16_t> got = core(steps, rate);
        ASSERT_EQ(got.size(), expected.size());
        const auto differs = std::mismatch(expected.begin(), expected.end(), got.begin());
        ASSERT_TRUE(differs.first == expected.end()) << "seed " << seed << ", sample " << (differs.first - expected.begin());
        EXPECT_GT(std::count_if(expected.begin(), expected.end(), [](int16_t v) { return std::abs(v) > 1000; }),
                  static_cast<long>(expected.size() / 4))
            << "seed " << seed << " is mostly quiet";
    }
}
