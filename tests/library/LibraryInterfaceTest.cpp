// The C interface's behaviour beyond the program's render: threads, broken input, statuses,
// seeking, the register callback, muting, loops.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <tuple>

#include "library/LibraryRig.h"

namespace {

const std::string DemoSong = sourcePath("examples/tonvex-demo.mid");

std::string bytesOf(const std::string& path)
{
    return readWholeFile(path);
}

// On the fast core the players take turns in the shared core, a call at a time, or a block at a
// time for one whose register callback runs inside the call.
TEST(LibraryThreads, TwoPlayersInTwoThreadsGiveWhatEachGivesAlone)
{
    // Both songs are first rendered one after the other as references, then again in two threads.
    // Any state leaking from one player into the other would show up as a difference in the
    // samples.
    for (const int emulator : {TONVEX_EMULATOR_NUKED, TONVEX_EMULATOR_NUKED_REFERENCE, TONVEX_EMULATOR_FAST}) {
        tonvex_settings first = settingsFor(0);
        tonvex_settings second = settingsFor(8);
        first.emulator = second.emulator = emulator;
        if (emulator != TONVEX_EMULATOR_FAST)
            second.sample_rate = 22050;  // fast players of one process share one rate
        uint64_t writes = 0;
        // A lambda without captures converts to a plain function pointer, so the counter travels
        // through register_user. It needs no lock: only renders of the second player touch it,
        // these don't overlap, and thread b is joined before it is read.
        second.register_callback = [](void* user, uint64_t, uint16_t, uint8_t) { ++*static_cast<uint64_t*>(user); };
        second.register_user = &writes;
        const std::vector<int16_t> aloneFirst = renderFile(DemoSong, first);
        const std::vector<int16_t> aloneSecond = renderFile(DemoSong, second);
        ASSERT_FALSE(aloneFirst.empty());
        // If the two references were equal, a mix-up between the players would go unnoticed.
        ASSERT_NE(aloneFirst, aloneSecond);

        std::vector<int16_t> together[2];
        std::thread a([&] { together[0] = renderFile(DemoSong, first); });
        std::thread b([&] { together[1] = renderFile(DemoSong, second); });
        a.join();
        b.join();
        EXPECT_EQ(together[0], aloneFirst) << emulator;
        EXPECT_EQ(together[1], aloneSecond) << emulator;
        EXPECT_GT(writes, 0u);
    }
}

// Standard error and output go to a file while `body` runs; returns what was written.
template <typename Body>
std::string capturedStreams(Body body)
{
    // Descriptors 1 and 2 belong to the whole process, so output from any other thread would be
    // caught as well. The body has to return normally, since the streams are put back only after
    // it.
    char name[] = "/tmp/tonvex-lib-streams-XXXXXX";
    const int fd = mkstemp(name);
    const int savedOut = dup(1);
    const int savedErr = dup(2);
    // Text still buffered from before must go to the real streams, or it would be counted as
    // output of the body. The second flush, after the body, pushes its buffered text into the file
    // before the streams are restored.
    std::fflush(nullptr);
    // Both streams become copies of one descriptor and share its file offset, so error and normal
    // output follow one another and don't overwrite each other.
    dup2(fd, 1);
    dup2(fd, 2);
    body();
    std::fflush(nullptr);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(savedOut);
    close(savedErr);
    close(fd);
    const std::string written = readWholeFile(name);
    unlink(name);
    return written;
}

// One damaged song and the status that opening it must give. The bytes are a std::string because
// they contain NULs, and the first field names the case when a check fails.
struct BrokenInput {
    const char* what;
    std::string bytes;
    int status;
};

// Builds a 14-byte MIDI header for format 1. Track count and division are stored high byte first:
// 65535 tracks give FF FF, and the default division of 96 gives 00 60.
std::string header(uint16_t tracks, uint16_t division = 96)
{
    // The explicit length of 10 is needed because the literal contains NULs; without it the string
    // would end after "MThd".
    std::string h("MThd\0\0\0\6\0\1", 10);
    h += static_cast<char>(tracks >> 8);
    h += static_cast<char>(tracks & 0xFF);
    h += static_cast<char>(division >> 8);
    h += static_cast<char>(division & 0xFF);
    return h;
}

TEST(LibraryBrokenInput, EachGivesItsStatusAndMessageAndPrintsNothing)
{
    const std::string demo = bytesOf(DemoSong);
    // A missing or wrong header, or a first chunk of the wrong type, is refused. Damage behind a
    // good header still opens: one track claims 0x7FFFFFFF bytes and has three, and 65535 tracks
    // may be announced with none present.
    const BrokenInput cases[] = {
        {"no bytes", "", TONVEX_EFORMAT},
        {"text", "hello, this is not a song", TONVEX_EFORMAT},
        {"a header cut short", header(1).substr(0, 11), TONVEX_EFORMAT},
        {"a wrong header length", std::string("MThd\0\0\0\7\0\1\0\1\0\x60", 14), TONVEX_EFORMAT},
        {"a track chunk that is not MTrk", header(1) + std::string("MTrx\0\0\0\4\0\xFF\x2F\0", 12), TONVEX_EFORMAT},
        {"RIFF with nothing inside", "RIFF", TONVEX_EFORMAT},
        {"a file cut in its first track", demo.substr(0, demo.size() / 3), TONVEX_OK},
        {"a track length far past the end", header(1) + std::string("MTrk\x7F\xFF\xFF\xFF\0\x90\x40", 11),
         TONVEX_OK},
        {"65535 announced tracks, none there", header(65535), TONVEX_OK},
        {"division 0 with events", header(1, 0) + std::string("MTrk\0\0\0\4\0\x90\x40\x40", 12), TONVEX_OK},
    };
    for (const BrokenInput& c : cases) {
        // The player's own address serves as a non-null start value, so finding null after a
        // refused open proves that the call wrote it.
        tonvex_player* player = reinterpret_cast<tonvex_player*>(&player);
        int status = 1;
        size_t frames = 0;
        const std::string written = capturedStreams([&] {
            status = tonvex_open_memory(c.bytes.data(), c.bytes.size(), nullptr, &player);
            if (status == TONVEX_OK) {
                // Frames are stereo, hence two samples for each. The loop stops after 700 blocks
                // of 4096 frames, which is 2,867,200 frames or about 65 seconds at 44100, so a
                // damaged song without an end can't hang the test.
                std::vector<int16_t> buffer(2 * 4096);
                // Whatever is left of the song plays to its end, or for a minute of song at most.
                for (int i = 0; i < 700 && tonvex_render(player, buffer.data(), 4096) == 4096; ++i)
                    ++frames;
                // The seek runs on the same damaged song after it has played. Its result isn't
                // checked; it only has to return and print nothing.
                tonvex_seek(player, 0.5);
            }
            tonvex_close(player);
        });
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(written, "") << c.what;
        if (status != TONVEX_OK) {
            EXPECT_EQ(player, nullptr) << c.what;
            EXPECT_STRNE(tonvex_strerror(status), tonvex_strerror(TONVEX_OK)) << c.what;
        }
    }
}

TEST(LibraryBrokenInput, FilesThatCannotBeReadSayRead)
{
    // The first path does not exist. The second does, but it is a directory and can't be read as a
    // file; both must give the same status.
    for (const std::string& path : {std::string("/nonexistent/song.mid"), std::string("/tmp")}) {
        tonvex_player* player = nullptr;
        // If the inner check fails, its report goes into the captured text, and the outer
        // comparison then fails and shows it.
        EXPECT_EQ(capturedStreams([&] { EXPECT_EQ(tonvex_open_file(path.c_str(), nullptr, &player), TONVEX_EREAD); }),
                  "");
        EXPECT_EQ(player, nullptr);
    }
    EXPECT_EQ(tonvex_open_file(nullptr, nullptr, nullptr), TONVEX_EINVAL);
    tonvex_player* player = nullptr;
    EXPECT_EQ(tonvex_open_memory(nullptr, 5, nullptr, &player), TONVEX_EINVAL);
    tonvex_close(nullptr);
}

TEST(LibrarySettings, OutOfRangeSettingsAndASilentBankAreRefused)
{
    const std::string song = bytesOf(DemoSong);
    // Starts from the defaults and lets the caller change only the fields under test, so a refusal
    // can be put down to them. The parameter is auto because each lambda has a type of its own.
    // The player stays null when the open is refused, and closing null is allowed.
    auto openWith = [&](auto change) {
        tonvex_settings settings;
        tonvex_default_settings(&settings);
        change(settings);
        tonvex_player* player = nullptr;
        const int status = tonvex_open_memory(song.data(), song.size(), &settings, &player);
        tonvex_close(player);
        return status;
    };
    // The refused values lie just outside the limits: bank 52 is one past the last, and rates 7999
    // and 192001 fail where 8000 and 192000 pass. For loops, -1 means endless, so -2 is the first
    // bad value.
    EXPECT_EQ(openWith([](tonvex_settings& s) { s.bank = -1; }), TONVEX_ERANGE);
    EXPECT_EQ(openWith([](tonvex_settings& s) { s.bank = 52; }), TONVEX_ERANGE);
    EXPECT_EQ(openWith([](tonvex_settings& s) { s.four_op_channels = 7; }), TONVEX_ERANGE);
    EXPECT_EQ(openWith([](tonvex_settings& s) { s.four_op_channels = -2; }), TONVEX_ERANGE);
    EXPECT_EQ(openWith([](tonvex_settings& s) { s.sample_rate = 7999; }), TONVEX_ERANGE);
    EXPECT_EQ(openWith([](tonvex_settings& s) { s.sample_rate = 192001; }), TONVEX_ERANGE);
    EXPECT_EQ(openWith([](tonvex_settings& s) { s.emulator = 3; }), TONVEX_ERANGE);
    EXPECT_EQ(openWith([](tonvex_settings& s) { s.emulator = -1; }), TONVEX_ERANGE);
    EXPECT_EQ(openWith([](tonvex_settings& s) { s.emulator = TONVEX_EMULATOR_NUKED_REFERENCE; }), TONVEX_OK);
    EXPECT_EQ(openWith([](tonvex_settings& s) { s.loops = -2; }), TONVEX_ERANGE);
    EXPECT_EQ(openWith([](tonvex_settings& s) { s.sample_rate = 8000; }), TONVEX_OK);
    EXPECT_EQ(openWith([](tonvex_settings& s) { s.sample_rate = 192000; }), TONVEX_OK);
    // Bank 8 is four-op throughout: without four-op channels it would be silent, as the program says.
    EXPECT_EQ(openWith([](tonvex_settings& s) { s.bank = 8; s.four_op_channels = 0; }), TONVEX_ESILENT);
    // With the channel count left at its default, the library picks enough four-op channels for
    // the bank and it opens.
    EXPECT_EQ(openWith([](tonvex_settings& s) { s.bank = 8; }), TONVEX_OK);
    for (int status : {TONVEX_EREAD, TONVEX_EFORMAT, TONVEX_ERANGE, TONVEX_ESILENT, TONVEX_ENOMEM, TONVEX_EINVAL})
        EXPECT_GT(std::string(tonvex_strerror(status)).size(), 5u) << status;
}

TEST(LibrarySettings, TheFourOpChoiceIsTheProgramsAndIsReported)
{
    const std::string song = bytesOf(DemoSong);
    // Pairs of a bank and the number of four-op channels expected for it: none for bank 0, six for
    // bank 8.
    for (const auto& [bank, chosen] : {std::pair{0, 0}, std::pair{8, 6}}) {
        tonvex_settings settings = settingsFor(bank);
        tonvex_player* player = nullptr;
        ASSERT_EQ(tonvex_open_memory(song.data(), song.size(), &settings, &player), TONVEX_OK);
        tonvex_settings used;
        tonvex_get_settings(player, &used);
        EXPECT_EQ(used.four_op_channels, chosen) << bank;
        tonvex_close(player);
        // The program must come to the same number. For bank 8 its output has to contain "as 6
        // four-op channels".
        const ProgramRun run = runProgram({"--fast", "--opl=none", "--seconds=0", DemoSong, std::to_string(bank)});
        EXPECT_NE(run.output.find("as " + std::to_string(chosen) + " four-op channels"), std::string::npos) << run.output;
    }
}

// One register write as the callback reports it. The sample field counts stereo frames from the
// start of the song, not single int16_t values. The defaulted comparison covers all three fields,
// so comparing two vectors checks timing as well as content.
struct Write {
    uint64_t sample;
    uint16_t reg;
    uint8_t value;
    bool operator==(const Write&) const = default;
};

// The user pointer must be a std::vector<Write> that lives for as long as the callback is set;
// writes are appended in the order they arrive.
void record(void* user, uint64_t sample, uint16_t reg, uint8_t value)
{
    static_cast<std::vector<Write>*>(user)->push_back({sample, reg, value});
}

TEST(LibraryRegisterCallback, SeesTheProgramsRegisterStreamAtTheSamplesItSounds)
{
    std::vector<Write> writes;
    tonvex_settings settings = settingsFor(5);
    settings.register_callback = record;
    settings.register_user = &writes;
    const std::vector<int16_t> samples = renderFile(DemoSong, settings);

    char name[] = "/tmp/tonvex-lib-log-XXXXXX";
    close(mkstemp(name));
    runProgram({"--fast", "--once", "--opl=none", std::string("--opl-log=") + name, DemoSong, "5"});
    std::FILE* in = std::fopen(name, "r");
    ASSERT_NE(in, nullptr);
    std::vector<std::pair<uint16_t, uint8_t>> programWrites;
    unsigned tick = 0, reg = 0, value = 0;
    // A log line holds a decimal tick, then register and value in hex. The tick is read but not
    // kept, because the library reports samples instead, so the two streams are compared by order
    // and content. Reading stops at the first line that doesn't fit, and the size check below
    // would notice the missing rest.
    while (std::fscanf(in, "%u %x %x", &tick, &reg, &value) == 3)
        programWrites.emplace_back(static_cast<uint16_t>(reg), static_cast<uint8_t>(value));
    std::fclose(in);
    unlink(name);

    ASSERT_EQ(writes.size(), programWrites.size());
    for (size_t i = 0; i < writes.size(); ++i)
        ASSERT_EQ(std::pair(writes[i].reg, writes[i].value), programWrites[i]) << "write " << i;
    EXPECT_EQ(writes.front().sample, 0u);
    // Several writes may share a sample, which is_sorted accepts with a strict comparison; only a
    // step backwards fails.
    EXPECT_TRUE(std::is_sorted(writes.begin(), writes.end(),
                               [](const Write& a, const Write& b) { return a.sample < b.sample; }));
    // The buffer holds two values per frame, so half its size is the song's length in frames. A
    // write may fall exactly on the end.
    EXPECT_LE(writes.back().sample, samples.size() / 2);
}

// A callback set between two renders sees the writes of the frames rendered from then on, and
// none once it is removed; the sound is the same with or without it.
TEST(LibraryRegisterCallback, SetAndRemovedBetweenRendersSeesTheWritesInBetween)
{
    std::vector<Write> straight, seen;
    tonvex_settings settings = settingsFor(0);
    settings.register_callback = record;
    settings.register_user = &straight;
    const std::vector<int16_t> whole = renderFile(DemoSong, settings);

    tonvex_player* player = nullptr;
    // Null settings mean the defaults, which must sound the same as settingsFor(0) for the final
    // comparison to hold.
    ASSERT_EQ(tonvex_open_file(DemoSong.c_str(), nullptr, &player), TONVEX_OK);
    std::vector<int16_t> samples(2 * 3000);
    ASSERT_EQ(tonvex_render(player, samples.data(), 3000), 3000u);
    tonvex_set_register_callback(player, record, &seen);
    std::vector<int16_t> middle(2 * 60000);
    ASSERT_EQ(tonvex_render(player, middle.data(), 60000), 60000u);
    samples.insert(samples.end(), middle.begin(), middle.end());
    tonvex_set_register_callback(player, nullptr, nullptr);
    const std::vector<int16_t> rest = renderAll(player);
    samples.insert(samples.end(), rest.begin(), rest.end());
    tonvex_close(player);

    std::vector<Write> between;
    // The callback is set after 3000 frames and removed 60000 later, so it should see samples 3000
    // to 62999. The numbers still count from the start of the song, not from when it was set.
    for (const Write& write : straight)
        if (write.sample >= 3000 && write.sample < 63000)
            between.push_back(write);
    ASSERT_FALSE(between.empty());
    EXPECT_EQ(seen, between);
    // The three pieces joined together must equal one uninterrupted render, so neither setting nor
    // removing the callback may shift or alter a frame.
    EXPECT_EQ(samples, whole);
}

TEST(LibrarySeek, PlaysAheadSilentlyAndBackFromTheStart)
{
    const std::string song = bytesOf(DemoSong);
    std::vector<Write> straight, sought;
    tonvex_settings settings = settingsFor(0);
    settings.register_callback = record;
    settings.register_user = &straight;
    const std::vector<int16_t> whole = renderFile(DemoSong, settings);

    settings.register_user = &sought;
    tonvex_player* player = nullptr;
    ASSERT_EQ(tonvex_open_memory(song.data(), song.size(), &settings, &player), TONVEX_OK);
    std::vector<int16_t> buffer(2 * 3000);
    ASSERT_EQ(tonvex_render(player, buffer.data(), 3000), 3000u);
    // From frame 3000 the seek goes ahead to frame 176400, 4 seconds at 44100. The writes in
    // between are still sent, which is what leaves the chip in the right state for the sound that
    // follows.
    ASSERT_EQ(tonvex_seek(player, 4.0), TONVEX_OK);
    EXPECT_DOUBLE_EQ(tonvex_position(player), 4.0);
    renderAll(player);
    // The chip hears the same writes at the same samples; only the sound before 4 s was not made.
    EXPECT_EQ(sought, straight);
    EXPECT_DOUBLE_EQ(tonvex_position(player), static_cast<double>(whole.size() / 2) / 44100);

    // Going back replays the song from its start and reports the writes again, so the old ones are
    // dropped to keep the comparison with a single pass.
    sought.clear();
    ASSERT_EQ(tonvex_seek(player, 0.0), TONVEX_OK);
    EXPECT_EQ(tonvex_position(player), 0.0);
    EXPECT_EQ(renderAll(player, 777), whole);
    EXPECT_EQ(sought, straight);

    // Past the end the seek stops there.
    ASSERT_EQ(tonvex_seek(player, 10000.0), TONVEX_OK);
    EXPECT_DOUBLE_EQ(tonvex_position(player), static_cast<double>(whole.size() / 2) / 44100);
    EXPECT_EQ(tonvex_render(player, buffer.data(), 10), 0u);
    // NaN is worth its own case: it compares false with every limit, so a check that only asks
    // "too low or too high" would let it through. A time that is merely past the end, such as
    // 10000, is accepted and stops at the end.
    for (double bad : {-1.0, std::nan(""), 2.0e9, HUGE_VAL})
        EXPECT_EQ(tonvex_seek(player, bad), TONVEX_ERANGE) << bad;
    tonvex_close(player);
}

TEST(LibraryMute, MutedChannelsStartNoNotesAndStopTheirs)
{
    const std::string song = bytesOf(DemoSong);
    const std::vector<int16_t> whole = renderFile(DemoSong, settingsFor(0));
    // Plays 88200 frames, 2 seconds, under the first mask and the rest under the second, then
    // returns both parts joined.
    auto render = [&](unsigned maskAtStart, unsigned maskLater) {
        tonvex_player* player = nullptr;
        EXPECT_EQ(tonvex_open_memory(song.data(), song.size(), nullptr, &player), TONVEX_OK);
        tonvex_set_muted_channels(player, maskAtStart);
        std::vector<int16_t> samples(2 * 88200);
        tonvex_render(player, samples.data(), 88200);
        tonvex_set_muted_channels(player, maskLater);
        // Only the low 16 bits are kept, one for each MIDI channel: 0x1FFFF is read back as
        // 0xFFFF.
        EXPECT_EQ(tonvex_muted_channels(player), maskLater & 0xFFFF);
        const std::vector<int16_t> rest = renderAll(player);
        samples.insert(samples.end(), rest.begin(), rest.end());
        tonvex_close(player);
        return samples;
    };
    // With nothing muted, the split render must equal the plain one; otherwise the comparisons
    // below would say nothing about muting.
    EXPECT_EQ(render(0, 0), whole);
    const std::vector<int16_t> silent = render(0xFFFF, 0xFFFF);
    // Muting takes away the sound but not the time: the song keeps its full length.
    EXPECT_EQ(silent.size(), whole.size());
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](int16_t s) { return s == 0; }));
    // Muted after two seconds: the notes are released, a second later only the quietest of
    // release tails is left, and no note starts again.
    const std::vector<int16_t> cut = render(0, 0x1FFFF);
    EXPECT_TRUE(std::equal(whole.begin(), whole.begin() + 2 * 88200, cut.begin()));
    auto peakAfter3s = [](const std::vector<int16_t>& samples) {
        int peak = 0;
        // Three seconds of stereo at 44100 are 264600 samples, so the search begins one second
        // after the mute.
        for (auto it = samples.begin() + 2 * 3 * 44100; it < samples.end(); ++it)
            peak = std::max(peak, std::abs(int{*it}));
        return peak;
    };
    // The unmuted song is still loud at this point, so the quiet in the muted one is not just the
    // song having ended.
    EXPECT_GT(peakAfter3s(whole), 1000);
    EXPECT_LT(peakAfter3s(cut), 16);
    // Bit 9 is the tenth MIDI channel, the drums. Muting it has to change the sound without
    // silencing the other channels.
    const std::vector<int16_t> drumsMuted = render(1u << 9, 1u << 9);
    EXPECT_NE(drumsMuted, whole);
    EXPECT_NE(drumsMuted, silent);
}

TEST(LibraryLoops, EachLoopPlaysTheLoopAgainAndMinusOneNeverEnds)
{
    const std::vector<int16_t> once = renderFile(DemoSong, settingsFor(0));
    tonvex_settings twice = settingsFor(0);
    // The value counts repeats, so 1 plays the loop one more time.
    twice.loops = 1;
    const std::vector<int16_t> looped = renderFile(DemoSong, twice);
    // The repeat must add more than 44100 samples, half a second of stereo. Being longer also
    // keeps the comparison below within the looped render.
    ASSERT_GT(looped.size(), once.size() + 44100);
    EXPECT_TRUE(std::equal(once.begin(), once.end(), looped.begin()));

    twice.loops = -1;
    tonvex_player* player = nullptr;
    ASSERT_EQ(tonvex_open_file(DemoSong.c_str(), &twice, &player), TONVEX_OK);
    // Three times the length of the looped render, in seconds. If that render were 40 seconds
    // long, the seek would go to 120, far past any end. The factor 3.0 comes first so that the
    // divisions are done in floating point.
    ASSERT_EQ(tonvex_seek(player, 3.0 * looped.size() / 2 / 44100), TONVEX_OK);
    std::vector<int16_t> buffer(2 * 1000);
    EXPECT_EQ(tonvex_render(player, buffer.data(), 1000), 1000u);
    tonvex_close(player);
}

TEST(LibraryTail, TheChipSoundsOnAfterTheEndWithoutWrites)
{
    tonvex_player* player = nullptr;
    ASSERT_EQ(tonvex_open_file(DemoSong.c_str(), nullptr, &player), TONVEX_OK);
    std::vector<int16_t> buffer(2 * 1000);
    EXPECT_EQ(tonvex_render_tail(player, buffer.data(), 1000), 0u);  // not before the end
    const std::vector<int16_t> song = renderAll(player);
    const std::vector<int16_t> once = renderFile(DemoSong, settingsFor(0));
    EXPECT_EQ(song, once);  // the tail asked for before the end played nothing
    uint32_t writes = 0;
    // The callback is set only after the song has ended, so the counter sees nothing but writes
    // made during the tail.
    tonvex_set_register_callback(player, [](void* user, uint64_t, uint16_t, uint8_t) { ++*static_cast<uint32_t*>(user); }, &writes);
    // The song ends with notes sounding: the tail goes on from its last frame, in any pieces.
    std::vector<int16_t> tail;
    // The pieces add up to 5000 frames, the length that the second player below renders in one
    // call for comparison.
    for (size_t piece : {1u, 999u, 4000u}) {
        std::vector<int16_t> part(2 * piece);
        EXPECT_EQ(tonvex_render_tail(player, part.data(), piece), piece);
        tail.insert(tail.end(), part.begin(), part.end());
    }
    EXPECT_EQ(writes, 0u);
    int peak = 0;
    for (int16_t sample : tail)
        peak = std::max(peak, std::abs(static_cast<int>(sample)));
    // A silent tail would satisfy the other checks too, so it has to be clearly audible.
    EXPECT_GT(peak, 100);
    EXPECT_EQ(tonvex_render(player, buffer.data(), 1000), 0u);  // the song itself stays ended
    tonvex_close(player);
    EXPECT_EQ(tonvex_render_tail(nullptr, buffer.data(), 1000), 0u);

    tonvex_player* second = nullptr;
    ASSERT_EQ(tonvex_open_file(DemoSong.c_str(), nullptr, &second), TONVEX_OK);
    renderAll(second);
    std::vector<int16_t> whole(2 * 5000);
    EXPECT_EQ(tonvex_render_tail(second, whole.data(), 5000), 5000u);
    // A fresh player taken to the end gives the same tail in one piece, so the size of the calls
    // makes no difference.
    EXPECT_EQ(whole, tail);
    tonvex_close(second);
}

TEST(LibraryFacts, VersionAndBanksAreTheProgramsOwn)
{
    EXPECT_STREQ(tonvex_version(), TONVEX_VERSION);
    EXPECT_EQ(runProgram({"--version"}).output, std::string("tonvex ") + TONVEX_VERSION + "\n");
    // The loop below runs up to this count, so a wrong number ends the test here.
    ASSERT_EQ(tonvex_bank_count(), 52);
    const ProgramRun listing = runProgram({});
    for (int bank = 0; bank < tonvex_bank_count(); ++bank) {
        // Stops before a null name could reach find, which needs a valid string.
        ASSERT_NE(tonvex_bank_name(bank), nullptr);
        EXPECT_NE(listing.output.find(tonvex_bank_name(bank)), std::string::npos) << bank;
    }
    EXPECT_EQ(tonvex_bank_name(-1), nullptr);
    EXPECT_EQ(tonvex_bank_name(52), nullptr);
}

} // namespace
