// tonvex-synth as a JACK client on a dummy server of the test's own: a note is heard within two
// periods, a real song played into it in real time sounds as the program renders it, and a
// server that goes away ends it with a message and whole files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "library/LibraryRig.h"
#include "support/SongMessages.h"
#include "synth_program/JackServer.h"
#include "synth_program/JackTestClient.h"
#include "synth_program/SynthProgram.h"

namespace {

// About -54 dB of full scale, or 64 steps of a 16-bit sample.
constexpr float Audible = 1.0f / 512;

// The JACK frame of the first audible sample recorded at or after `from`; 0 if none.
uint64_t firstAudible(const JackTestClient& client, uint64_t from)
{
    // Samples are stored by their distance from firstFrame, so index i was recorded at JACK frame
    // first + i.
    const uint64_t first = client.firstFrame.load();
    const size_t recorded = client.recorded.load();
    // A `from` before the recording starts the search at index 0; the unsigned subtraction would
    // otherwise wrap to a huge index.
    for (size_t i = from > first ? from - first : 0; i < recorded; ++i)
        if (std::fabs(client.left[i]) > Audible || std::fabs(client.right[i]) > Audible)
            return first + i;
    return 0;
}

// Polls every 20 ms. The condition is tested before the clock, so one that already holds succeeds
// whatever the deadline.
bool waitUntil(const std::function<bool()>& done, int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The synth and the test's client on one server, connected both ways.
struct JackRig {
    // Members are destroyed in reverse order: the client leaves first, then the synth goes, and
    // the server stops last. The server also comes first because its constructor sets
    // JACK_DEFAULT_SERVER, which the client needs to find it.
    JackServer server;
    SynthProcess synth;
    std::unique_ptr<JackTestClient> client;

    // A step that fails leaves `client` null, so tests must check ok() before using the rig.
    JackRig(const std::string& tag, size_t recordFrames, std::vector<std::string> arguments = {}) : server(tag)
    {
        if (!server.ready())
            return;
        arguments.insert(arguments.begin(), {"--input=jack", "--output=jack", "--name=synth-" + tag});
        if (!synth.start(arguments))
            return;
        client = std::make_unique<JackTestClient>("test-" + tag, recordFrames);
        // The synth starts in its own time, so its port is awaited before connecting. Any failure
        // drops the client, which makes ok() false.
        if (!client->ok() || !jackPortAppears(client->client, "synth-" + tag + ":out_right") ||
            !client->connectTo("synth-" + tag))
            client.reset();
    }
    bool ok() const { return client != nullptr; }
};

TEST(SynthJack, TheClientHasOneMidiInputAndTwoAudioOutputs)
{
    JackRig rig("ports", 44100);
    ASSERT_TRUE(rig.ok());
    const char** ports = jack_get_ports(rig.client->client, "synth-ports:", nullptr, 0);
    ASSERT_NE(ports, nullptr);
    std::vector<std::string> names;
    for (const char** p = ports; *p; ++p)
        names.emplace_back(*p);
    // The names were copied into strings above; the array from jack_get_ports belongs to the
    // caller and is freed with jack_free.
    jack_free(ports);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"synth-ports:midi_in", "synth-ports:out_left", "synth-ports:out_right"}));
    jack_port_t* midi = jack_port_by_name(rig.client->client, "synth-ports:midi_in");
    EXPECT_STREQ(jack_port_type(midi), JACK_DEFAULT_MIDI_TYPE);
    EXPECT_EQ(rig.synth.finish(100).status, 128 + SIGKILL);  // it plays until told to stop
}

TEST(SynthJack, ANoteIsHeardWithinTwoPeriods)
{
    // Recording stops when the buffer is full. Four notes of about 1.2 s each, with the pause
    // before them, need some 5 s of the 12.
    JackRig rig("note", 12 * 44100);
    ASSERT_TRUE(rig.ok());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int note = 0; note < 4; ++note) {
        // Anywhere in a period: the synth plays it at its offset, JACK's loop adds one period.
        const uint64_t at = rig.client->now() + 4410 + 97 * note;
        // After a note the index stands at 2, the number of its events; without the reset the next
        // two would never be sent.
        rig.client->nextEvent = 0;
        const uint8_t key = static_cast<uint8_t>(60 + note);
        rig.client->events = {{at, {0x90, key, 0x7F}}, {at + 4410, {0x80, key, 0}}};
        // The events must be in place before this: its release store pairs with the callback's
        // acquire load.
        rig.client->go();
        ASSERT_TRUE(waitUntil([&] { return rig.client->firstFrame + rig.client->recorded > at + 4410; }, 5000));
        // The search begins 512 frames early, so that a sound before its time is found and fails
        // the check against `at`.
        const uint64_t heard = firstAudible(*rig.client, at - 2 * JackServer::PeriodFrames);
        ASSERT_GT(heard, 0u);
        EXPECT_GE(heard, at);
        EXPECT_LE(heard, at + 2 * JackServer::PeriodFrames) << "note " << note;
        rig.client->sending = false;
        rig.client->events.clear();
        // A tail still above Audible would be taken for the start of the next note.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // the release dies away
    }
    rig.synth.finish(100);
}

// Mean square of each 50 ms window.
std::vector<double> envelope(const std::vector<float>& samples, size_t from, size_t count)
{
    // 2205 frames are 50 ms at 44100 Hz. An incomplete window at the end is left out; 11 s give
    // 220 windows.
    constexpr size_t Window = 2205;
    std::vector<double> windows;
    for (size_t start = from; start + Window <= from + count && start + Window <= samples.size(); start += Window) {
        double sum = 0;
        for (size_t i = start; i < start + Window; ++i)
            sum += double{samples[i]} * samples[i];
        windows.push_back(sum / Window);
    }
    return windows;
}

// Pearson correlation of two envelopes: 1 when they rise and fall together, whatever their
// loudness. Silent or empty input gives NaN, which fails the caller's EXPECT_GT.
double correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    const size_t n = std::min(a.size(), b.size());
    double ma = 0, mb = 0;
    for (size_t i = 0; i < n; ++i)
        ma += a[i], mb += b[i];
    ma /= n, mb /= n;
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return ab / std::sqrt(aa * bb);
}

TEST(SynthJack, ASongPlayedInRealTimeSoundsAsTheProgramRendersIt)
{
    constexpr uint64_t SongFrames = 11 * 44100;  // the demo song is 12 s long
    const std::string song = sourcePath("examples/tonvex-demo.mid");
    const FilePlay play = playFile(song, 8, SongFrames);
    ASSERT_GT(play.messages.size(), 100u);
    tonvex_settings settings = settingsFor(8);
    const std::vector<int16_t> rendered = renderFile(song, settings);
    ASSERT_GE(rendered.size(), 2 * SongFrames);
    std::vector<float> reference(SongFrames);
    // The render interleaves left and right; only left is taken, to match the client's `left`, and
    // is scaled to JACK's range of -1 to 1.
    for (size_t i = 0; i < SongFrames; ++i)
        reference[i] = rendered[2 * i] / 32768.0f;

    // The 3 s to spare hold the pause, the half second of lead and the 4410 frames awaited past
    // the end. In a buffer too short the wait below could never succeed.
    JackRig rig("song", SongFrames + 3 * 44100, {"--bank=8"});
    ASSERT_TRUE(rig.ok());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Half a second of lead to fill the event list; events already past would be bunched at the
    // start of a period.
    const uint64_t start = rig.client->now() + 22050;
    for (const SentMessage& m : play.messages)
        rig.client->events.push_back({start + m.frame, m.bytes});
    rig.client->go();
    ASSERT_TRUE(waitUntil([&] { return rig.client->firstFrame + rig.client->recorded > start + SongFrames + 4410; },
                          (SongFrames / 44100 + 15) * 1000));
    EXPECT_TRUE(rig.client->sentAll());
    const ProgramRun run = rig.synth.finish(100);

    // JACK's loop delays the synth's sound by one period; the sound itself is the render's, to
    // within where in an iteration each message fell.
    const uint64_t offset = start + JackServer::PeriodFrames - rig.client->firstFrame;
    // The song's frame 0, sent at `start`, is looked for 256 frames later; the offset turns that
    // JACK frame into an index of the recording.
    const std::vector<double> heard = envelope(rig.client->left, offset, SongFrames);
    const std::vector<double> expected = envelope(reference, 0, SongFrames);
    ASSERT_EQ(heard.size(), expected.size());
    EXPECT_GT(correlation(heard, expected), 0.99);
    double heardEnergy = 0, expectedEnergy = 0;
    for (size_t i = 0; i < heard.size(); ++i)
        heardEnergy += heard[i], expectedEnergy += expected[i];
    // Correlation ignores loudness, so the total energy is compared too: within 0.5 dB, a ratio
    // between about 0.89 and 1.12.
    EXPECT_NEAR(10 * std::log10(heardEnergy / expectedEnergy), 0.0, 0.5);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(rig.client->gaps.load(), 0u) << "the server skipped periods: the machine was too busy for real time";
}

TEST(SynthJack, AServerThatGoesAwayEndsItWithAMessageAndWholeFiles)
{
    char wav[] = "/tmp/tonvex-synth-gone-XXXXXX";
    // mkstemp writes the final name into the array, so it has to run before the name is put into
    // the synth's arguments.
    close(mkstemp(wav));
    JackRig rig("gone", 44100, {std::string("--wav=") + wav});
    ASSERT_TRUE(rig.ok());
    rig.client->events = {{rig.client->now() + 2000, {0x90, 60, 100}}};
    rig.client->go();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The client closes while its server still runs, so that only the synth is left to see the
    // server go.
    rig.client.reset();
    rig.server.stop();
    const ProgramRun run = rig.synth.finish(5000);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors.substr(0, 45), "tonvex-synth: the JACK server went away (JACK");
    // The text after the first 45 characters is left open, but it must all be one line.
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1);
    const std::string file = readWholeFile(wav);
    // Removed before the assertion below, which would leave the test and the file behind.
    unlink(wav);
    // More than the 44-byte header and 4410 frames of 4 bytes, 17684 bytes in all: at least 100 ms
    // of sound was written.
    ASSERT_GT(file.size(), 44u + 4 * 4410);
    uint32_t riffSize = 0, dataSize = 0;
    std::memcpy(&riffSize, file.data() + 4, 4);
    std::memcpy(&dataSize, file.data() + 40, 4);
    // The RIFF size leaves out its own first 8 bytes and the data size the whole header; both
    // match only if the header was brought up to date when the synth ended.
    EXPECT_EQ(riffSize, file.size() - 8);
    EXPECT_EQ(dataSize, file.size() - 44);
}

} // namespace
