// The synth's C interface: statuses, timing of messages, the queue, the synth's own answers to
// all sound off and GM reset, and a sender in another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "library/LibraryRig.h"

namespace {

struct Write {
    uint64_t frame;
    uint16_t reg;
    uint8_t value;
};

void recordWrite(void* user, uint64_t frame, uint16_t reg, uint8_t value)
{
    static_cast<std::vector<Write>*>(user)->push_back({frame, reg, value});
}

bool isKeyOn(const Write& w)
{
    return (w.reg & 0xFF) >= 0xB0 && (w.reg & 0xFF) <= 0xB8 && (w.value & 0x20);
}

// A synth on bank 0 that records its writes.
struct Synth {
    explicit Synth(int bank = 0)
    {
        tonvex_settings settings = settingsFor(bank);
        settings.register_callback = recordWrite;
        settings.register_user = &writes;
        EXPECT_EQ(tonvex_synth_open(&settings, &player), TONVEX_OK);
    }
    ~Synth() { tonvex_close(player); }

    int send(uint64_t frame, std::vector<uint8_t> bytes)
    {
        return tonvex_synth_send(player, frame, bytes.data(), bytes.size());
    }
    std::vector<int16_t> render(size_t frames)
    {
        std::vector<int16_t> samples(2 * frames);
        EXPECT_EQ(tonvex_render(player, samples.data(), frames), frames);
        return samples;
    }
    std::vector<Write> keyOns() const
    {
        std::vector<Write> found;
        for (const Write& w : writes)
            if (isKeyOn(w))
                found.push_back(w);
        return found;
    }

    std::vector<Write> writes;
    tonvex_player* player = nullptr;
};

// The first frame from which a loop iteration's writes sound at or after `frame`: iteration n's
// sound starts at n x 627 / 1193182 s, rounded to the nearest frame at 44100 Hz.
uint64_t firstIterationFrom(uint64_t frame)
{
    for (uint64_t n = 1;; ++n) {
        const uint64_t start = static_cast<uint64_t>(std::llround(n * 627.0 / 1193182.0 * 44100.0));
        if (start >= frame)
            return start;
    }
}

double peak(const std::vector<int16_t>& samples, size_t from = 0)
{
    int peakValue = 0;
    for (size_t i = from; i < samples.size(); ++i)
        peakValue = std::max(peakValue, std::abs(int{samples[i]}));
    return peakValue;
}

TEST(SynthInterface, Statuses)
{
    tonvex_player* player = nullptr;
    EXPECT_EQ(tonvex_synth_open(nullptr, nullptr), TONVEX_EINVAL);
    tonvex_settings settings = settingsFor(52);
    EXPECT_EQ(tonvex_synth_open(&settings, &player), TONVEX_ERANGE);
    EXPECT_EQ(player, nullptr);
    settings = settingsFor(8);  // a four-op bank
    settings.four_op_channels = 0;
    EXPECT_EQ(tonvex_synth_open(&settings, &player), TONVEX_ESILENT);
    EXPECT_EQ(tonvex_synth_send(nullptr, 0, "\x90", 1), TONVEX_EINVAL);

    // Defaults: the four-op count is chosen from the bank as for a song.
    settings = settingsFor(8);
    ASSERT_EQ(tonvex_synth_open(&settings, &player), TONVEX_OK);
    tonvex_settings chosen;
    tonvex_get_settings(player, &chosen);
    EXPECT_GT(chosen.four_op_channels, 0);
    EXPECT_EQ(tonvex_seek(player, 1.0), TONVEX_EINVAL);
    EXPECT_EQ(tonvex_synth_send(player, 0, nullptr, 1), TONVEX_EINVAL);
    EXPECT_EQ(tonvex_synth_send(player, 0, nullptr, 0), TONVEX_OK);
    std::vector<int16_t> samples(2 * 44100);
    for (int second = 0; second < 3; ++second)
        EXPECT_EQ(tonvex_render(player, samples.data(), 44100), 44100u);
    EXPECT_DOUBLE_EQ(tonvex_position(player), 3.0);
    EXPECT_EQ(tonvex_render_tail(player, samples.data(), 100), 0u);
    tonvex_close(player);

    // A song takes no messages.
    const std::string song = readWholeFile(sourcePath("examples/tonvex-demo.mid"));
    ASSERT_EQ(tonvex_open_memory(song.data(), song.size(), nullptr, &player), TONVEX_OK);
    EXPECT_EQ(tonvex_synth_send(player, 0, "\x90\x3C\x64", 3), TONVEX_EINVAL);
    tonvex_close(player);
}

TEST(SynthInterface, AMessagePlaysInTheFirstIterationThatSoundsFromItsFrame)
{
    // Iteration writes sound from the frames n x 627 / 1193182 s, rounded: 23, 46, 70, ... at 44100 Hz.
    Synth synth;
    EXPECT_EQ(synth.send(1000, {0x90, 0x3C}), TONVEX_OK);
    EXPECT_EQ(synth.send(3000, {0x64}), TONVEX_OK);        // completed here: plays from 3000 on
    EXPECT_EQ(synth.send(2000, {0x90, 0x40, 0x64}), TONVEX_OK);  // never before an earlier message
    EXPECT_EQ(synth.send(5009, {0x43, 0x64}), TONVEX_OK);
    synth.render(10000);
    EXPECT_EQ(synth.send(0, {0x48, 0x64}), TONVEX_OK);     // rendered already: the next iteration
    synth.render(100);
    const std::vector<Write> keyOns = synth.keyOns();
    ASSERT_EQ(keyOns.size(), 4u);
    EXPECT_EQ(keyOns[0].frame, firstIterationFrom(3000));
    EXPECT_EQ(keyOns[1].frame, firstIterationFrom(3000));
    EXPECT_EQ(keyOns[2].frame, firstIterationFrom(5009));
    EXPECT_EQ(keyOns[3].frame, firstIterationFrom(10001));
}

TEST(SynthInterface, MutedChannelsStartNoNotes)
{
    Synth synth;
    tonvex_set_muted_channels(synth.player, 1u << 3);
    synth.send(0, {0x93, 60, 100, 0x94, 62, 100});
    synth.render(1000);
    ASSERT_EQ(synth.keyOns().size(), 1u);
    tonvex_set_muted_channels(synth.player, 0);
    synth.send(0, {0x93, 64, 100});
    synth.render(1000);
    EXPECT_EQ(synth.keyOns().size(), 2u);
}

TEST(SynthInterface, AFullQueueTakesNothingAndSaysSo)
{
    Synth synth;
    const std::vector<uint8_t> noteOff{0x80, 0x3C, 0x00};
    for (int i = 0; i < 65536; ++i)
        ASSERT_EQ(synth.send(0, noteOff), TONVEX_OK) << i;
    // Half a message would complete one: refused, and not kept.
    EXPECT_EQ(synth.send(0, {0x90, 0x3C, 0x64}), TONVEX_EFULL);
    EXPECT_EQ(synth.send(0, {0x90, 0x3C}), TONVEX_OK);  // no message yet
    EXPECT_EQ(synth.send(0, {0x64}), TONVEX_EFULL);
    // The renderer takes them (a flood costs iterations, as a song's does), then room is made.
    synth.render(44100 * 10);
    EXPECT_EQ(synth.send(0, {0x64}), TONVEX_OK);
    synth.render(100);
    EXPECT_EQ(synth.keyOns().size(), 1u);

    std::vector<uint8_t> tooMany(3 * 65537);
    for (size_t i = 0; i < tooMany.size(); i += 3)
        tooMany[i] = 0x80, tooMany[i + 1] = 0x3C;
    EXPECT_EQ(tonvex_synth_send(synth.player, 0, tooMany.data(), tooMany.size()), TONVEX_ERANGE);
}

TEST(SynthInterface, AllSoundOffCutsTheReleaseThatAllNotesOffLeaves)
{
    // A slow release: program 48 (strings) on bank 0.
    const auto tailAfter = [](uint8_t controller) {
        Synth synth;
        synth.send(0, {0xC0, 48, 0x90, 0x3C, 0x7F, 0x40, 0x7F});
        synth.render(22050);
        synth.send(22050, {0xB0, controller, 0x00});
        synth.render(441 * 2);  // the message's iteration and a little
        return peak(synth.render(4410));
    };
    const double released = tailAfter(123);
    const double cut = tailAfter(120);
    EXPECT_GT(released, 1000.0);
    EXPECT_LT(cut, 50.0);
}

TEST(SynthInterface, AllSoundOffLeavesOtherChannelsSounding)
{
    Synth synth;
    synth.send(0, {0xC0, 48, 0x90, 0x3C, 0x7F, 0xC1, 48, 0x91, 0x43, 0x7F});
    synth.render(22050);
    synth.send(22050, {0xB0, 120, 0x00});
    synth.render(882);
    EXPECT_GT(peak(synth.render(4410)), 300.0);
    synth.send(0, {0xB1, 120, 0x00});
    synth.render(882);
    EXPECT_LT(peak(synth.render(4410)), 50.0);
}

TEST(SynthInterface, AGmResetSilencesAndStartsOver)
{
    const std::vector<uint8_t> note{0x90, 0x3C, 0x64};
    // After the reset, a note sounds as it does on a synth just opened: the same writes.
    const auto noteWrites = [&](Synth& synth, uint64_t frame) {
        synth.writes.clear();
        synth.send(frame, note);
        synth.render(100);
        std::vector<std::pair<uint16_t, uint8_t>> written;
        for (const Write& w : synth.writes)
            written.emplace_back(w.reg, w.value);
        return written;
    };
    Synth fresh;
    fresh.render(10000);
    const auto expected = noteWrites(fresh, 10000);
    ASSERT_FALSE(expected.empty());

    Synth synth;
    synth.send(0, {0xC0, 48, 0xB0, 7, 30, 0xB0, 10, 0, 0xE0, 0, 0x60, 0xB0, 64, 127, 0x90, 0x3C, 0x7F, 0x40, 0x7F});
    synth.render(5000);
    synth.send(5000, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
    synth.render(100);
    EXPECT_LT(peak(synth.render(4900)), 50.0);
    EXPECT_EQ(noteWrites(synth, 10000), expected);
}

TEST(SynthInterface, ASenderInAnotherThreadIsHeardWhole)
{
    Synth synth;
    constexpr int Notes = 20000;
    std::atomic<bool> sent{false};
    std::thread sender([&] {
        for (int i = 0; i < Notes; ++i) {
            const uint8_t key = static_cast<uint8_t>(36 + i % 48);
            const std::vector<uint8_t> bytes{0x90, key, 0x64, 0x80, key, 0x00};
            while (tonvex_synth_send(synth.player, 0, bytes.data(), bytes.size()) == TONVEX_EFULL)
                std::this_thread::yield();
        }
        sent = true;
    });
    std::vector<int16_t> samples(2 * 256);
    size_t keyOns = 0;
    for (int rounds = 0; keyOns < Notes && rounds < 100000; ++rounds) {
        const bool allSent = sent;
        tonvex_render(synth.player, samples.data(), 256);
        keyOns = synth.keyOns().size();
        if (allSent && rounds > 0 && keyOns == Notes)
            break;
    }
    sender.join();
    EXPECT_EQ(keyOns, size_t{Notes});
}

} // namespace
