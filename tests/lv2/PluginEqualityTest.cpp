// The installed plugin, loaded by a small lilv host, is the library's synth: the same messages
// at the same frames give the same samples, in blocks of any size, after a change of bank or
// four-op count through the worker, after a System Reset, beside another instance; and run()
// takes no memory.
#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/patch/patch.h>

#include <cmath>
#include <map>
#include <thread>

#include "lv2/InstalledPlugin.h"
#include "fm/banks/BankFile.h"
#include "lv2/PluginFrames.h"

namespace {

// songStart() turns seconds into frames with 44100 of its own and PluginHost instantiates at 44100
// by default, so this value has to agree with both; otherwise the frame counts here and the
// messages cut for them would cover different lengths of time.
constexpr uint32_t Rate = 44100;

// Each test installs and loads the bundle anew. A failed assertion in SetUp() keeps the test body
// from running, so the tests may use plugin() without checking it. Hosts are locals of the test
// bodies and so free their instances before `installed` goes.
class Plugin : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(installed.failure.empty()) << installed.failure; }

    const LilvPlugin* plugin() const { return installed.plugin; }
    std::string demoSong() const { return sourcePath("examples/tonvex-demo.mid"); }
    // A real song written by others, or the demo song where Debian's openttd-openmsx is missing.
    std::string realSong(size_t index) const
    {
        const std::vector<std::string> songs = realSongs();
        // A song list shorter than the index also falls back to the demo, so tests that ask for
        // different indexes may end up playing the same song.
        return index < songs.size() ? songs[index] : demoSong();
    }

    InstalledPlugin installed;
};

std::string nodeText(const LilvNode* node)
{
    // A missing node reads as empty text, so that it shows up as a failed comparison in the
    // caller.
    return node ? lilv_node_as_string(node) : "";
}

TEST_F(Plugin, TheInstalledBundleDescribesItsPortsAndTheBanks)
{
    LilvWorld* world = installed.world;
    EXPECT_EQ(nodeText(lilv_plugin_get_bundle_uri(plugin())), "file://" + installed.lv2Path + "/tonvex.lv2/");
    LilvNode* name = lilv_plugin_get_name(plugin());
    EXPECT_EQ(nodeText(name), "tonvex");
    // lilv hands over the name and the range nodes below for the caller to free; the bundle URI
    // and the port symbols stay lilv's own and must not be freed.
    lilv_node_free(name);
    ASSERT_EQ(lilv_plugin_get_num_ports(plugin()), uint32_t{PortCount});

    struct PortCase {
        uint32_t index;
        const char* symbol;
        float defaultValue, minimum, maximum;
    };
    // The emulator port's range is the single value 0. The port indexes come from the header
    // shared with the plugin, so this table also ties each index to its symbol in the installed
    // description.
    const PortCase controls[] = {
        {BankPort, "bank", 0, 0, 51},      {FourOpPort, "four_op", -1, -1, 6},
        {EmulatorPort, "emulator", 0, 0, 0}, {GainPort, "gain", 0, -60, 12},
    };
    for (const char* symbol : {"midi_in", "out_left", "out_right"}) {
        LilvNode* node = lilv_new_string(world, symbol);
        EXPECT_NE(lilv_plugin_get_port_by_symbol(plugin(), node), nullptr) << symbol;
        lilv_node_free(node);
    }
    for (const PortCase& c : controls) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin(), c.index);
        EXPECT_EQ(nodeText(lilv_port_get_symbol(plugin(), port)), c.symbol);
        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        lilv_port_get_range(plugin(), port, &def, &min, &max);
        EXPECT_EQ(lilv_node_as_float(def), c.defaultValue) << c.symbol;
        EXPECT_EQ(lilv_node_as_float(min), c.minimum) << c.symbol;
        EXPECT_EQ(lilv_node_as_float(max), c.maximum) << c.symbol;
        lilv_node_free(def);
        lilv_node_free(min);
        lilv_node_free(max);
    }

    // The bank's 52 scale points are the banks as the program names them.
    LilvScalePoints* points = lilv_port_get_scale_points(plugin(), lilv_plugin_get_port_by_index(plugin(), BankPort));
    // Keyed by value, so two scale points with the same value count once and the size check fails.
    // With 52 distinct values but one outside 0 to 51, the lookup of the absent bank yields an
    // empty string and fails against the program's name.
    std::map<int, std::string> banks;
    LILV_FOREACH (scale_points, i, points) {
        const LilvScalePoint* point = lilv_scale_points_get(points, i);
        // nodeText() copies the label, which has to outlive the scale points freed after the loop.
        banks[lilv_node_as_int(lilv_scale_point_get_value(point))] = nodeText(lilv_scale_point_get_label(point));
    }
    lilv_scale_points_free(points);
    ASSERT_EQ(banks.size(), 52u);
    for (int bank = 0; bank < 52; ++bank)
        EXPECT_EQ(banks[bank], tonvex_bank_name(bank)) << bank;
}

TEST_F(Plugin, ASongsFramesAreTheSynthsInBlocksOfAnySize)
{
    struct BlockCase {
        const char* name;
        std::vector<uint32_t> sizes;
        double seconds;
    };
    // The uneven sizes are taken in turn and add up to 6656 frames, so block edges keep moving
    // against the 1024-frame pieces synthFrames() renders in. One-frame blocks get only 2 seconds
    // because that is already 88200 calls of run().
    const BlockCase cases[] = {
        {"256", {256}, 20.0},
        {"4096", {4096}, 20.0},
        {"one frame", {1}, 2.0},
        {"uneven", {100, 1, 333, 2048, 17, 64, 4093}, 20.0},
    };
    const std::string song = realSong(0);
    for (const BlockCase& c : cases) {
        const uint64_t frames = static_cast<uint64_t>(c.seconds * Rate);
        const TimedMessages messages = songStart(song, 0, c.seconds);
        // Guards against comparing silence with silence: even the 2-second case must carry real
        // messages.
        ASSERT_GT(messages.size(), 20u);
        PluginHost host(plugin());
        ASSERT_NE(host.instance, nullptr);
        const PluginPlay play = playPlugin(host, messages, frames, c.sizes);
        // At the default gain of 0 dB every output times 32768 must be a whole number; rounding in
        // playPlugin() would otherwise hide a small error from the sample comparison.
        EXPECT_EQ(play.inexact, 0u) << c.name;
        EXPECT_TRUE(sameSamples(play.samples, synthFrames(settingsFor(0), messages, frames))) << c.name;
    }
}

TEST_F(Plugin, ASequenceAlignedOnFourBytesIsReadAsWell)
{
    // As jalv 1.6.6 places it.
    const uint64_t frames = 5 * Rate;
    const TimedMessages messages = songStart(realSong(0), 0, 5.0);
    // The third argument moves the sequence 4 bytes into a buffer of 64-bit words, so it lies on a
    // multiple of 4 but not of 8.
    PluginHost host(plugin(), {}, 4);
    ASSERT_NE(host.instance, nullptr);
    const PluginPlay play = playPlugin(host, messages, frames, {256});
    EXPECT_TRUE(sameSamples(play.samples, synthFrames(settingsFor(0), messages, frames)));
}

TEST_F(Plugin, ControlsSetBeforeActivationPlayFromTheFirstBlock)
{
    // A saved session's bank and four-op count, set by the host before it activates the plugin.
    struct Case {
        HostControls controls;
        int bank, fourOp;  // what the synth plays
    };
    const Case cases[] = {
        {{8.0f, 3.0f}, 8, 3},
        {{21.0f, 0.0f}, 21, -1},  // a four-op bank on none would be nearly silent: the bank's own count
        {{60.0f, 9.0f}, 51, 6},   // beyond the ranges: their ends
        {{4.6f, -1.0f}, 5, -1},   // between whole numbers: the nearest
    };
    const uint64_t frames = 8 * Rate;
    for (const Case& c : cases) {
        // The song is prepared for the bank expected to play, not for the raw control: for a
        // control of 60 both the messages and the reference synth use bank 51.
        const TimedMessages messages = songStart(realSong(2), c.bank, 8.0);
        // The constructor stores the controls before it connects the ports and activates, so no
        // run() has happened when the plugin first sees them. Setting host.bank afterwards would
        // test the worker's path instead.
        PluginHost host(plugin(), c.controls);
        ASSERT_NE(host.instance, nullptr);
        const PluginPlay play = playPlugin(host, messages, frames, {256});
        tonvex_settings settings = settingsFor(c.bank);
        settings.four_op_channels = c.fourOp;
        EXPECT_TRUE(sameSamples(play.samples, synthFrames(settings, messages, frames))) << "bank " << c.controls.bank;
    }
}

// The messages moved to start at `frame`, after a System Reset there.
TimedMessages afterReset(uint64_t frame, const TimedMessages& messages)
{
    // The reset goes in first, so a message at frame 0 of the song lands on the same frame as the
    // reset but is still sent after it.
    TimedMessages moved{{frame, {0xFF}}};
    for (const SentMessage& m : messages)
        moved.push_back({m.frame + frame, m.bytes});
    return moved;
}

TEST_F(Plugin, BankAndFourOpComeThroughTheWorkerAndASystemResetStartsAfresh)
{
    PluginHost host(plugin());
    ASSERT_NE(host.instance, nullptr);
    // Set after activation, unlike in the test above, so the plugin meets these values in its
    // first run() and has to ask the worker for them.
    host.bank = 8;
    host.fourOp = 2;
    // The new settings arrive between the first two blocks, the spare for a reset one block later;
    // the reset falls inside a block.
    constexpr uint64_t ResetFrame = 3 * 256 + 100;
    const uint64_t songFrames = 15 * Rate;
    const TimedMessages song = songStart(realSong(3), 8, 15.0);
    const PluginPlay play = playPlugin(host, afterReset(ResetFrame, song), ResetFrame + songFrames, {256});
    EXPECT_EQ(play.inexact, 0u);
    // Fatal, because the iterator ranges below reach 2 * ResetFrame samples into the vector;
    // frames are interleaved, hence the factor 2.
    ASSERT_EQ(play.samples.size(), 2 * (ResetFrame + songFrames));
    EXPECT_TRUE(std::all_of(play.samples.begin(), play.samples.begin() + 2 * ResetFrame, [](int16_t s) { return s == 0; }));

    tonvex_settings settings = settingsFor(8);
    settings.four_op_channels = 2;
    const std::vector<int16_t> fromReset(play.samples.begin() + 2 * ResetFrame, play.samples.end());
    // The reference gets the song at its own frames from 0 and no reset: after the reset the
    // plugin must match a newly opened synth exactly.
    EXPECT_TRUE(sameSamples(fromReset, synthFrames(settings, song, songFrames)));
}

// Tells what a channel keeps once its notes are gone: controllers, programs, pitch bends and
// system exclusive messages. Notes and aftertouch are left out. The message must not be empty and
// must begin with its status byte.
bool outlastsNotes(const SentMessage& m)
{
    // Masking drops the channel, so 0xB3 counts as 0xB0. System exclusive is compared unmasked,
    // since 0xFF would also become 0xF0 and a reset would pass for it.
    const uint8_t kind = m.bytes[0] & 0xF0;
    return kind == 0xB0 || kind == 0xC0 || kind == 0xE0 || m.bytes[0] == 0xF0;
}

TEST_F(Plugin, ABankChangeSilencesTheNotesAndKeepsTheChannels)
{
    // A song that sets programs, volumes, pans and bends; the bank changes in the middle of it.
    const std::string song = realSong(11);
    const double seconds = 30.0;
    const uint64_t frames = static_cast<uint64_t>(seconds * Rate);
    const TimedMessages messages = songStart(song, 0, seconds);
    // Rounded down to a block's start: 661500 / 256 gives 2583 whole blocks, so frame 661248, and
    // the swap comes at 661504. The callback below compares with ==, and an unaligned frame would
    // never match a block's start.
    constexpr uint64_t ChangeFrame = 15 * Rate / 256 * 256;
    constexpr uint64_t SwapFrame = ChangeFrame + 256;  // the worker answers after the block that asked

    PluginHost host(plugin());
    ASSERT_NE(host.instance, nullptr);
    // The block starting at ChangeFrame still sounds on the old bank: PluginHost does the
    // requested work only after run() returns, so the new bank is first heard in the next block.
    const PluginPlay play = playPlugin(host, messages, frames, {256}, [&](uint64_t start) {
        if (start == ChangeFrame)
            host.bank = 5;
    });
    EXPECT_EQ(play.inexact, 0u);
    const std::vector<int16_t> before(play.samples.begin(), play.samples.begin() + 2 * SwapFrame);
    EXPECT_TRUE(sameSamples(before, synthFrames(settingsFor(0), messages, SwapFrame)));

    // After the change: a fresh synth on the new bank that first hears what the channels were
    // told before (at its first frame), then the rest of the song.
    TimedMessages fresh;
    size_t kept = 0;
    for (const SentMessage& m : messages) {
        // Earlier messages keep their order but all move to frame 0, so the last value set for a
        // controller wins as it did in the song. Later ones are counted from the swap: 661604
        // becomes 100.
        if (m.frame < SwapFrame && outlastsNotes(m)) {
            fresh.push_back({0, m.bytes});
            ++kept;
        } else if (m.frame >= SwapFrame) {
            fresh.push_back({m.frame - SwapFrame, m.bytes});
        }
    }
    // Without enough set-up messages, a plugin that forgot the channels on a bank change could
    // pass as well.
    EXPECT_GT(kept, 16u) << "the song should set its channels up";
    const std::vector<int16_t> after(play.samples.begin() + 2 * SwapFrame, play.samples.end());
    EXPECT_TRUE(sameSamples(after, synthFrames(settingsFor(5), fresh, frames - SwapFrame)));
}

TEST_F(Plugin, TheGainIsInDecibelsAndGlidesOverTheBlockWhereItChanges)
{
    const TimedMessages messages = songStart(demoSong(), 0, 4.0);
    const uint64_t frames = 4 * Rate;
    const std::vector<int16_t> synth = synthFrames(settingsFor(0), messages, frames);
    PluginHost host(plugin());
    ASSERT_NE(host.instance, nullptr);
    // Set before the first run(), so the level must hold from frame 0 without a glide; the exact
    // comparison below starts with block 0.
    host.gainDb = -6.0f;
    constexpr uint32_t Block = 512;
    constexpr uint64_t ChangeBlock = 200;
    // Decibels of amplitude: 10^(-6/20) is about 0.501 and 10^(6/20) about 1.995.
    const float quieter = static_cast<float>(std::pow(10.0, -6.0 / 20.0));
    const float louder = static_cast<float>(std::pow(10.0, 6.0 / 20.0));
    size_t next = 0;
    size_t compared = 0;
    std::vector<BlockEvent> events;
    // Blocks are run by hand because playPlugin() keeps only rounded 16-bit samples, and this test
    // needs the floats. The last block runs in full, but only its frames below `frames` are
    // compared.
    for (uint64_t block = 0; block * Block < frames; ++block) {
        const uint64_t start = block * Block;
        if (block == ChangeBlock)
            host.gainDb = 6.0f;
        events.clear();
        while (next < messages.size() && messages[next].frame < start + Block) {
            events.push_back({static_cast<uint32_t>(messages[next].frame - start), messages[next].bytes});
            ++next;
        }
        host.run(Block, events);
        for (uint32_t i = 0; i < Block && start + i < frames; ++i) {
            for (int side = 0; side < 2; ++side) {
                const int16_t sample = synth[2 * (start + i) + side];
                const float out = side == 0 ? host.left[i] : host.right[i];
                if (block == ChangeBlock) {
                    // Between the two levels, never beyond.
                    const float level = std::abs(out * 32768.0f);
                    // The path of the glide is left open: only the bounds are checked, with 0.1
                    // percent of slack for float rounding.
                    EXPECT_GE(level, std::abs(sample) * quieter * 0.999f);
                    EXPECT_LE(level, std::abs(sample) * louder * 1.001f);
                    continue;
                }
                const float gain = block < ChangeBlock ? quieter : louder;
                // Compared exactly, so the grouping matters: the gain is first multiplied by
                // 1/32768 and then by the sample. Another order could round differently in the
                // last bit.
                EXPECT_EQ(out, static_cast<float>(sample) * (gain * (1.0f / 32768.0f))) << "frame " << start + i;
                compared += sample != 0;
            }
        }
        // Stops at the first bad block instead of reporting a failure for each of its many
        // successors.
        if (::testing::Test::HasFailure())
            break;
    }
    // Only samples that are not zero count, about a quarter of both sides' total being required,
    // since zeros match at any gain.
    EXPECT_GT(compared, frames / 2);
}

TEST_F(Plugin, InstancesInThreadsAreIndependent)
{
    const double seconds = 15.0;
    const uint64_t frames = static_cast<uint64_t>(seconds * Rate);
    const TimedMessages songs[2] = {songStart(realSong(5), 0, seconds), songStart(demoSong(), 0, seconds)};
    // Both instances exist before either thread starts, so their runs can overlap. The block sizes
    // differ to keep the two from working in step.
    PluginHost first(plugin());
    PluginHost second(plugin());
    ASSERT_NE(first.instance, nullptr);
    ASSERT_NE(second.instance, nullptr);
    PluginPlay plays[2];
    std::thread a([&] { plays[0] = playPlugin(first, songs[0], frames, {256}); });
    std::thread b([&] { plays[1] = playPlugin(second, songs[1], frames, {300}); });
    // Each thread writes its own element of `plays`; the results may be read only after both
    // joins.
    a.join();
    b.join();
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(sameSamples(plays[i].samples, synthFrames(settingsFor(0), songs[i], frames))) << "instance " << i;
}

TEST_F(Plugin, EventsOutsideTheBlockOrOfOtherTypesArePlayedSafely)
{
    const std::vector<uint8_t> noteOn{0x90, 60, 100};
    const std::vector<uint8_t> otherNote{0x91, 64, 100};
    struct Case {
        const char* name;
        std::vector<BlockEvent> events;  // in a block of 256 frames at frame 512
        TimedMessages expected;          // what the synth hears for them
    };
    // The events go into the block at frame 512, so offset 200 is expected at frame 712 and 20 at
    // 532. The expected list keeps the order sent, even where the frames run backwards, and
    // synthFrames() sends all of it before its first render.
    const Case cases[] = {
        {"an atom that is not MIDI", {{10, noteOn, false}}, {}},
        {"an empty event", {{10, {}}}, {}},
        {"an offset beyond the block: its end", {{5000, noteOn}}, {{512 + 256, noteOn}}},
        {"offsets out of order: in the order sent", {{200, noteOn}, {20, otherNote}}, {{712, noteOn}, {532, otherNote}}},
        {"a message in two events", {{30, {0x90, 60}}, {40, {100}}}, {{542, {0x90, 60}}, {552, {100}}}},
    };
    for (const Case& c : cases) {
        PluginHost host(plugin());
        ASSERT_NE(host.instance, nullptr);
        PluginPlay play;
        for (uint64_t block = 0; block < 40; ++block) {
            // The other blocks carry an empty sequence; those after the third give its notes time
            // to sound.
            host.run(256, block == 2 ? c.events : std::vector<BlockEvent>{});
            for (uint32_t i = 0; i < 256; ++i)
                for (const float value : {host.left[i], host.right[i]})
                    play.samples.push_back(static_cast<int16_t>(std::lround(value * 32768.0f)));
        }
        EXPECT_TRUE(sameSamples(play.samples, synthFrames(settingsFor(0), c.expected, 40 * 256))) << c.name;
    }
}

TEST_F(Plugin, AnEventLongerThanItsSequenceEndsTheBlocksEvents)
{
    PluginHost host(plugin());
    ASSERT_NE(host.instance, nullptr);
    PluginPlay play;
    for (uint64_t block = 0; block < 40; ++block) {
        std::vector<BlockEvent> events;
        // The second event claims 1048576 bytes, far more than the 65536 of the whole sequence
        // buffer, though just three are written. The third is well formed and in its place, yet
        // must stay unheard: only the first note, at 512 + 10, is expected.
        if (block == 2)
            events = {{10, {0x90, 60, 100}}, {20, {0x91, 64, 100}, true, 1 << 20}, {30, {0x92, 67, 100}}};
        host.run(256, events);
        for (uint32_t i = 0; i < 256; ++i)
            for (const float value : {host.left[i], host.right[i]})
                play.samples.push_back(static_cast<int16_t>(std::lround(value * 32768.0f)));
    }
    EXPECT_TRUE(sameSamples(play.samples, synthFrames(settingsFor(0), {{522, {0x90, 60, 100}}}, 40 * 256)));
}

TEST_F(Plugin, RunTakesNoMemoryThroughChangesOfBankAndFourOpAndResets)
{
    const double seconds = 60.0;
    const uint64_t frames = static_cast<uint64_t>(seconds * Rate);
    TimedMessages messages = songStart(realSong(7), 0, seconds);
    messages.push_back({40 * Rate, {0xFF}});
    // Brings the reset from the end to its place at 40 seconds. A stable sort is needed to keep
    // messages that share a frame in the order they were sent.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const SentMessage& a, const SentMessage& b) { return a.frame < b.frame; });
    PluginHost host(plugin());
    ASSERT_NE(host.instance, nullptr);
    AllocationWindow window;
    // The window counts from its construction, so it is paused until playPlugin() passes it to the
    // host, which resumes it only around run() and the delivery of the worker's answers. The
    // test's own vectors would be counted otherwise.
    window.pause();
    const PluginPlay play = playPlugin(host, messages, frames, {256}, [&](uint64_t start) {
        // Compared with >= because blocks rarely start on a whole second: 10 seconds is frame
        // 441000 and the next block starts at 441088. Setting the same value again in later blocks
        // changes nothing.
        if (start >= 10 * Rate)
            host.bank = 8;
        if (start >= 20 * Rate)
            host.fourOp = 3;
        if (start >= 30 * Rate)
            host.gainDb = -3.0f;
        // Has to come after the assignment of bank 8, whose condition still holds at 50 seconds;
        // the last value written is what run() sees.
        if (start >= 50 * Rate)
            host.bank = 21;
    }, &window);
    EXPECT_EQ(window.count(), 0u);
    // The changes did reach the sound: the plugin played all along.
    EXPECT_GT(std::count_if(play.samples.end() - 2 * 5 * Rate, play.samples.end(), [](int16_t s) { return s != 0; }), 1000);
}

// Backs up the test above: a counter that missed the plugin's allocations would report zero there
// too. The window opens before the host is built, so that instantiation falls into it.
TEST_F(Plugin, TheCounterSeesWhatInstantiatingTakes)
{
    AllocationWindow window;
    PluginHost host(plugin());
    EXPECT_GT(window.count(), 0u);
}

// The path in the first patch:Set of the bank file on the notify port after the last block, or
// "(none)".
std::string notifiedPath(PluginHost& host)
{
    const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*>(host.notify.data());
    if (sequence->atom.type != host.mapped(LV2_ATOM__Sequence))
        return "(no sequence)";
    LV2_ATOM_SEQUENCE_FOREACH(sequence, event)
    {
        if (event->body.type != host.mapped(LV2_ATOM__Object))
            continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get(object, host.mapped(LV2_PATCH__property), &property, host.mapped(LV2_PATCH__value), &value,
                            0);
        if (object->body.otype == host.mapped(LV2_PATCH__Set) && property && value &&
            reinterpret_cast<const LV2_Atom_URID*>(property)->body == host.mapped(BankFileUri))
            return static_cast<const char*>(LV2_ATOM_BODY_CONST(value));
    }
    return "(none)";
}

// A bank file set through patch:Set plays its banks from the next fresh synth on, is told on the
// notify port and kept in the host's state; one that cannot be used leaves the banks as they were.
TEST_F(Plugin, ABankFileSetAsAPatchPropertyPlaysItsBanksAndStaysInTheState)
{
    ScratchFolder folder;
    BankSet moved = builtInBanks();
    moved.slots[0] = builtInBanks().slots[8];  // the file's bank 0 is the built-in bank 8
    const std::string file = folder.write("moved.tvb", bankFileBytes(moved));
    std::vector<uint8_t> damaged = bankFileBytes(moved);
    damaged[100] ^= 1;
    const std::string broken = folder.write("damaged.tvb", damaged);
    constexpr uint64_t ResetFrame = 8 * 256 + 100;
    const uint64_t songFrames = 5 * Rate;
    const TimedMessages song = afterReset(ResetFrame, songStart(demoSong(), 8, 5.0));
    const std::vector<int16_t> bank8 = synthFrames(settingsFor(8), songStart(demoSong(), 8, 5.0), songFrames);
    const std::vector<int16_t> bank0 = synthFrames(settingsFor(0), songStart(demoSong(), 8, 5.0), songFrames);
    ASSERT_FALSE(bank8 == bank0);
    const auto fromReset = [&](const PluginPlay& play) {
        return std::vector<int16_t>(play.samples.begin() + 2 * ResetFrame, play.samples.end());
    };

    PluginHost host(plugin());
    ASSERT_NE(host.instance, nullptr);
    host.run(256, {bankFileSet(host, file)});
    host.run(256, {});
    EXPECT_EQ(notifiedPath(host), file);  // loaded by the first block's work, told in the next block
    EXPECT_TRUE(sameSamples(fromReset(playPlugin(host, song, ResetFrame + songFrames, {256})), bank8));

    // A file that cannot be used changes nothing, and says nothing on the port.
    host.run(256, {bankFileSet(host, broken)});
    host.run(256, {});
    EXPECT_EQ(notifiedPath(host), "(none)");
    host.run(256, {{0, {}, true, 0, LV2_ATOM__Object}});  // an empty object is passed over
    EXPECT_TRUE(sameSamples(fromReset(playPlugin(host, song, ResetFrame + songFrames, {256})), bank8));

    // patch:Get asks for the value; the host's state keeps the path for a new instance.
    std::vector<uint8_t> get(8, 0);
    const uint32_t getType = host.mapped(LV2_PATCH__Get);
    std::memcpy(get.data() + 4, &getType, 4);
    host.run(256, {{0, get, true, 0, LV2_ATOM__Object}});
    EXPECT_EQ(notifiedPath(host), file);
    LilvState* state = lilv_state_new_from_instance(plugin(), host.instance, &host.map, nullptr, nullptr, nullptr, nullptr,
                                                    [](const char*, void*, uint32_t*, uint32_t*) -> const void* {
                                                        return nullptr;
                                                    },
                                                    nullptr, 0, nullptr);
    ASSERT_NE(state, nullptr);
    PluginHost restored(plugin());
    ASSERT_NE(restored.instance, nullptr);
    lilv_state_restore(state, restored.instance, nullptr, nullptr, 0, nullptr);
    lilv_state_free(state);
    EXPECT_TRUE(sameSamples(fromReset(playPlugin(restored, song, ResetFrame + songFrames, {256})), bank8));

    // An empty path goes back to the built-in banks.
    host.run(256, {bankFileSet(host, "")});
    host.run(256, {});
    EXPECT_EQ(notifiedPath(host), "");
    EXPECT_TRUE(sameSamples(fromReset(playPlugin(host, song, ResetFrame + songFrames, {256})), bank0));
}

} // namespace
