// The exact core on the register streams of real songs: every song of the repository and the
// OpenTTD soundtrack the other tests play, on a two-operator and a four-operator bank, at the
// output rates people use, the chip's own and an odd one. The library's player renders each song
// through the core while its register callback records every write with its frame; the same
// writes at the same frames into Debian's Nuked OPL3 must give the same frames, every one. At the
// chip's own rate the core's native step is held to OPL3_Generate as well. Then chips in several
// threads at once, each of which must give what it gives alone.
#include <gtest/gtest.h>

extern "C" {
#include <adplug/nukedopl.h>
}

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "emulator/Opl3Chip.h"
#include "support/SongMessages.h"

namespace {

// Seconds of each song: the sanitizers' build runs the core unoptimized.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t SongSeconds = 2;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr uint32_t SongSeconds = 2;
#else
constexpr uint32_t SongSeconds = 4;
#endif
#else
constexpr uint32_t SongSeconds = 4;
#endif

std::vector<std::string> songs()
{
    std::vector<std::string> all = repositorySongs();
    for (const std::string& song : realSongs())
        all.push_back(song);
    return all;
}

// Bank 0 plays two-operator voices only; the first bank whose player picks four-operator voices.
std::vector<int> banks()
{
    std::vector<int> chosen = {0};
    for (int bank = 1; bank < 52; ++bank)
        if (fourOpCountFor(bank) > 0) {
            chosen.push_back(bank);
            break;
        }
    return chosen;
}

struct Rendered {
    std::vector<SongWrite> writes;
    std::vector<int16_t> frames;  // by the library, through the core
};

Rendered render(const std::string& path, int bank, uint32_t rateHz)
{
    Rendered rendered;
    SessionSettings settings;
    settings.bank = static_cast<uint32_t>(bank);
    settings.fourOpCount = fourOpCountFor(bank);
    settings.sampleRateHz = rateHz;
    RegisterTap tap{recordSongWrite, &rendered.writes};
    PlayerSession session(settings, tap, builtInBanks());
    const std::string song = readWholeFile(path);
    if (session.open(reinterpret_cast<const uint8_t*>(song.data()), song.size()) != MidiLoadStatus::Loaded)
        return rendered;
    rendered.frames.resize(2 * size_t{SongSeconds} * rateHz);
    rendered.frames.resize(2 * session.play(rendered.frames.data(), rendered.frames.size() / 2));
    return rendered;
}

// The writes at their frames into a chip that `write` and `generate` drive.
template <class Write, class Generate>
std::vector<int16_t> replay(const std::vector<SongWrite>& writes, size_t frames, Write write, Generate generate)
{
    std::vector<int16_t> out(2 * frames);
    size_t next = 0, done = 0;
    while (done < frames) {
        while (next < writes.size() && writes[next].frame <= done) {
            write(writes[next].reg, writes[next].value);
            ++next;
        }
        const size_t until = next < writes.size() ? std::min<size_t>(writes[next].frame, frames) : frames;
        generate(out.data() + 2 * done, until - done);
        done = until;
    }
    return out;
}

std::vector<int16_t> referenceReplay(const std::vector<SongWrite>& writes, size_t frames, uint32_t rateHz, bool native)
{
    auto chip = std::make_unique<opl3_chip>();
    OPL3_Reset(chip.get(), rateHz);
    return replay(
        writes, frames, [&](uint16_t reg, uint8_t value) { OPL3_WriteReg(chip.get(), reg, value); },
        [&](int16_t* out, size_t count) {
            for (size_t i = 0; i < count; ++i)
                native ? OPL3_Generate(chip.get(), out + 2 * i) : OPL3_GenerateResampled(chip.get(), out + 2 * i);
        });
}

std::vector<int16_t> coreReplay(const std::vector<SongWrite>& writes, size_t frames, uint32_t rateHz, bool native)
{
    auto chip = std::make_unique<opl3::Chip>();
    chip->reset(rateHz);
    return replay(
        writes, frames, [&](uint16_t reg, uint8_t value) { chip->write(reg, value); },
        [&](int16_t* out, size_t count) { native ? chip->generateNative(out, count) : chip->generate(out, count); });
}

std::string firstDifference(const std::vector<int16_t>& expected, const std::vector<int16_t>& got)
{
    if (expected.size() != got.size())
        return std::to_string(got.size()) + " samples for " + std::to_string(expected.size());
    const auto at = std::mismatch(expected.begin(), expected.end(), got.begin());
    if (at.first == expected.end())
        return "";
    const size_t i = static_cast<size_t>(at.first - expected.begin());
    return "frame " + std::to_string(i / 2) + (i % 2 ? " right: " : " left: ") + std::to_string(*at.first) +
           " expected, " + std::to_string(*at.second) + " given";
}

class Opl3SongStreams : public testing::TestWithParam<uint32_t> {};

} // namespace

TEST_P(Opl3SongStreams, SoundAsTheReferenceFrameForFrame)
{
    const uint32_t rate = GetParam();
    const std::vector<std::string> all = songs();
    ASSERT_GT(all.size(), 40u) << "the OpenTTD songs are missing (scripts/install-deps.sh installs them)";
    size_t loudSongs = 0;
    for (const std::string& song : all)
        for (const int bank : banks()) {
            SCOPED_TRACE(song + " on bank " + std::to_string(bank));
            const Rendered rendered = render(song, bank, rate);
            const size_t frames = rendered.frames.size() / 2;
            const std::vector<int16_t> expected = referenceReplay(rendered.writes, frames, rate, false);
            EXPECT_EQ(firstDifference(expected, rendered.frames), "");
            loudSongs += std::any_of(expected.begin(), expected.end(), [](int16_t v) { return v > 4000 || v < -4000; });
            if (rate == opl3::ChipRateHz) {
                EXPECT_EQ(firstDifference(referenceReplay(rendered.writes, frames, rate, true),
                                          coreReplay(rendered.writes, frames, rate, true)),
                          "")
                    << "natively";
            }
        }
    EXPECT_GT(loudSongs, all.size());  // most songs on both banks sound: the comparison is not of silence
}

INSTANTIATE_TEST_SUITE_P(Rates, Opl3SongStreams, testing::Values(22050u, 44100u, 48000u, 49716u, 31013u),
                         [](const testing::TestParamInfo<uint32_t>& info) { return std::to_string(info.param) + "Hz"; });

// Chips of their own in threads at once, on different songs and rates, each as it sounds alone.
TEST(Opl3Threads, ChipsInThreadsSoundAsEachAlone)
{
    const std::vector<std::string> real = realSongs();
    ASSERT_GE(real.size(), 8u);
    constexpr int Threads = 8;
    const uint32_t rates[] = {44100, 48000, 22050, 49716};
    std::vector<Rendered> captures;
    std::vector<std::vector<int16_t>> alone;
    for (int t = 0; t < Threads; ++t) {
        captures.push_back(render(real[static_cast<size_t>(t)], t % 2 ? banks().back() : 0, rates[t % 4]));
        alone.push_back(coreReplay(captures.back().writes, captures.back().frames.size() / 2, rates[t % 4], false));
    }
    std::vector<std::vector<int16_t>> together(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            together[static_cast<size_t>(t)] =
                coreReplay(captures[static_cast<size_t>(t)].writes, captures[static_cast<size_t>(t)].frames.size() / 2, rates[t % 4], false);
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < Threads; ++t) {
        EXPECT_EQ(firstDifference(alone[static_cast<size_t>(t)], together[static_cast<size_t>(t)]), "") << real[static_cast<size_t>(t)];
        EXPECT_EQ(firstDifference(captures[static_cast<size_t>(t)].frames, alone[static_cast<size_t>(t)]), "") << real[static_cast<size_t>(t)];
    }
}
