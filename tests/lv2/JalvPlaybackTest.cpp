// The installed plugin under jalv, Debian's console host, on a JACK server with the dummy
// backend that the test starts and stops: a real song played into its MIDI port in real time
// sounds as `tonvex --fast --wav` renders it on the bank set with `jalv -c bank=N`, one JACK
// period later (the loop from the test's client through jalv and back adds one); with a session
// that holds a bank file, as `tonvex --bank-file` renders it.
#include <gtest/gtest.h>

#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fm/banks/BankFile.h"
#include "lv2/ChildProcess.h"
#include "lv2/InstalledPlugin.h"
#include "lv2/PluginFrames.h"

namespace {

constexpr uint32_t Rate = 44100;
constexpr uint32_t Period = 256;
constexpr int Bank = 5;
constexpr int SongSeconds = 20;

// The test's own JACK client: from the cycle it is started in, it sends the messages at their
// frames counted from that cycle's first frame and records what comes back.
struct LoopClient {
    static int process(jack_nframes_t frames, void* user) { return static_cast<LoopClient*>(user)->cycle(frames); }
    static int xrun(void* user)
    {
        ++static_cast<LoopClient*>(user)->xruns;
        return 0;
    }

    int cycle(jack_nframes_t frames)
    {
        void* midi = jack_port_get_buffer(midiOut, frames);
        jack_midi_clear_buffer(midi);
        const auto* left = static_cast<const float*>(jack_port_get_buffer(leftIn, frames));
        const auto* right = static_cast<const float*>(jack_port_get_buffer(rightIn, frames));
        if (!playing.load() || done.load())
            return 0;
        const jack_nframes_t cycleStart = jack_last_frame_time(client);
        if (!started) {
            started = true;
            origin = cycleStart;
        }
        const uint64_t position = cycleStart - origin;
        while (next < messages->size() && (*messages)[next].frame < position + frames) {
            const SentMessage& m = (*messages)[next++];
            const auto offset = static_cast<jack_nframes_t>(m.frame > position ? m.frame - position : 0);
            lost += jack_midi_event_write(midi, offset, m.bytes.data(), m.bytes.size()) != 0;
        }
        for (jack_nframes_t i = 0; i < frames && recorded < recordLeft.size(); ++i, ++recorded) {
            recordLeft[recorded] = left[i];
            recordRight[recorded] = right[i];
        }
        if (recorded == recordLeft.size())
            done = true;
        return 0;
    }

    jack_client_t* client = nullptr;
    jack_port_t* midiOut = nullptr;
    jack_port_t* leftIn = nullptr;
    jack_port_t* rightIn = nullptr;
    const TimedMessages* messages = nullptr;
    size_t next = 0;
    bool started = false;
    jack_nframes_t origin = 0;
    std::vector<float> recordLeft;
    std::vector<float> recordRight;
    size_t recorded = 0;
    size_t lost = 0;
    std::atomic<bool> playing{false};
    std::atomic<bool> done{false};
    std::atomic<int> xruns{0};
};

// Polls until `ready` holds or the time runs out.
template <class Ready>
bool waitFor(Ready ready, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

struct Take {
    std::string failure;  // empty: the take ran
    std::vector<float> left;
    std::vector<float> right;
    int xruns = 0;
    size_t lost = 0;
};

// One real-time take: a server, jalv with the plugin on the bank, the test's client in a loop
// with it; the song sent after a System Reset, so that the plugin starts with the song.
Take playThroughJalv(const InstalledPlugin& installed, const ScratchFolder& scratch, const TimedMessages& messages,
                     size_t recordFrames, int bank, const std::vector<std::string>& jalvOptions = {})
{
    Take take;
    const std::string server = "tonvex-test-" + std::to_string(getpid());
    const std::string host = "tonvex-jalv-" + std::to_string(getpid());
    ChildProcess jackd({"jackd", "--no-realtime", "-n", server, "-d", "dummy", "-r", std::to_string(Rate), "-p",
                        std::to_string(Period)},
                       {}, scratch.file("jackd.log"));
    LoopClient loop;
    // Polling a server that is still starting makes libjack complain; the test says what failed.
    jack_set_error_function([](const char*) {});
    const auto openClient = [&] {
        jack_status_t status;
        loop.client = jack_client_open("tonvex-test", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                       &status, server.c_str());
        return loop.client != nullptr || !jackd.running();
    };
    if (!waitFor(openClient, std::chrono::seconds(10)) || !loop.client) {
        take.failure = "the JACK server did not start: " + readWholeFile(scratch.file("jackd.log"));
        return take;
    }
    std::vector<std::pair<std::string, std::string>> env{
        {"LV2_PATH", installed.lv2Path}, {"JACK_DEFAULT_SERVER", server}, {"JACK_NO_START_SERVER", "1"}};
    if (std::string(TONVEX_ASAN_RUNTIME).size() > 1) {
        // The plugin of a sanitizer build needs its runtime in jalv, which is not instrumented.
        env.push_back({"LD_PRELOAD", TONVEX_ASAN_RUNTIME});
        env.push_back({"ASAN_OPTIONS", "detect_leaks=0"});
    }
    std::vector<std::string> jalvCommand{"jalv", "-x", "-n", host, "-c", "bank=" + std::to_string(bank)};
    jalvCommand.insert(jalvCommand.end(), jalvOptions.begin(), jalvOptions.end());
    jalvCommand.push_back(PluginUri);
    ChildProcess jalv(jalvCommand, env, scratch.file("jalv.log"));

    loop.messages = &messages;
    loop.recordLeft.assign(recordFrames, 0.0f);
    loop.recordRight.assign(recordFrames, 0.0f);
    loop.midiOut = jack_port_register(loop.client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    loop.leftIn = jack_port_register(loop.client, "in_left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    loop.rightIn = jack_port_register(loop.client, "in_right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(loop.client, LoopClient::process, &loop);
    jack_set_xrun_callback(loop.client, LoopClient::xrun, &loop);
    const auto finish = [&](const std::string& failure) {
        jack_client_close(loop.client);
        jalv.stop();
        jackd.stop();
        take.failure = failure;
        return take;
    };
    if (jack_activate(loop.client) != 0)
        return finish("the test's client cannot be activated");
    const std::string plugin = host + ":";
    const auto jalvReady = [&] { return jack_port_by_name(loop.client, (plugin + "out_right").c_str()) || !jalv.running(); };
    if (!waitFor(jalvReady, std::chrono::seconds(20)) || !jalv.running())
        return finish("jalv did not come up: " + readWholeFile(scratch.file("jalv.log")));
    // jalv's ports appear before it is active, and JACK connects only active clients' ports.
    const std::pair<std::string, std::string> connections[] = {
        {jack_port_name(loop.midiOut), plugin + "midi_in"},
        {plugin + "out_left", jack_port_name(loop.leftIn)},
        {plugin + "out_right", jack_port_name(loop.rightIn)},
    };
    const auto connected = [&] {
        bool all = true;
        for (const auto& [from, to] : connections) {
            const int status = jack_connect(loop.client, from.c_str(), to.c_str());
            all = all && (status == 0 || status == EEXIST);
        }
        return all || !jalv.running();
    };
    if (!waitFor(connected, std::chrono::seconds(20)) || !jalv.running())
        return finish("the ports cannot be connected: " + readWholeFile(scratch.file("jalv.log")));
    // The bank asked with -c comes through the plugin's worker within a few blocks.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    loop.xruns = 0;
    loop.playing = true;
    const auto seconds = std::chrono::seconds(static_cast<int>(recordFrames / Rate) + 20);
    if (!waitFor([&] { return loop.done.load(); }, seconds))
        return finish("the take did not end in time");
    take.xruns = loop.xruns.load();
    take.lost = loop.lost;
    take.left = std::move(loop.recordLeft);
    take.right = std::move(loop.recordRight);
    return finish("");
}

// Plays the first `seconds` of the song through jalv on the bank (with jalv's options) and
// compares what came back with the program's render (with its options), one period later.
void expectJalvPlaysAsTheProgram(const std::string& song, int bank, int seconds,
                                 const std::vector<std::string>& jalvOptions,
                                 const std::vector<std::string>& programOptions)
{
    InstalledPlugin installed;
    ASSERT_TRUE(installed.failure.empty()) << installed.failure;
    ScratchFolder scratch;

    std::vector<std::string> arguments = programOptions;
    arguments.insert(arguments.end(), {"--fast", "--seconds=" + std::to_string(seconds), song, std::to_string(bank)});
    const std::vector<int16_t> wav = programWav(arguments);
    ASSERT_GT(wav.size(), 2 * size_t(seconds) * Rate) << "the program's render of " << song;
    const size_t compared = size_t(seconds) * Rate;
    TimedMessages messages{{0, {0xFF}}};
    for (const SentMessage& m : songStart(song, bank, seconds))
        messages.push_back(m);

    Take take;
    // A take that the machine could not keep in real time (an xrun) is played again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        take = playThroughJalv(installed, scratch, messages, compared + 4 * Period, bank, jalvOptions);
        ASSERT_TRUE(take.failure.empty()) << take.failure;
        if (take.xruns == 0)
            break;
    }
    ASSERT_EQ(take.xruns, 0) << "every take had xruns";
    ASSERT_EQ(take.lost, 0u) << "MIDI events that did not fit a period";

    size_t firstSound = 0;
    while (firstSound < take.left.size() && take.left[firstSound] == 0.0f && take.right[firstSound] == 0.0f)
        ++firstSound;
    size_t wavFirstSound = 0;
    while (wavFirstSound < compared && wav[2 * wavFirstSound] == 0 && wav[2 * wavFirstSound + 1] == 0)
        ++wavFirstSound;
    ASSERT_LT(firstSound, take.left.size()) << "jalv played nothing: " << readWholeFile(scratch.file("jalv.log"));
    EXPECT_EQ(firstSound, wavFirstSound + Period) << "the sound should come one period after the program's";

    std::vector<int16_t> heard;
    size_t inexact = 0;
    for (size_t i = Period; i < Period + compared; ++i) {
        for (const float value : {take.left[i], take.right[i]}) {
            const float scaled = value * 32768.0f;
            inexact += scaled != std::nearbyint(scaled);
            heard.push_back(static_cast<int16_t>(std::lround(scaled)));
        }
    }
    EXPECT_EQ(inexact, 0u);
    EXPECT_TRUE(sameSamples(heard, std::vector<int16_t>(wav.begin(), wav.begin() + 2 * compared))) << song;
}

TEST(Jalv, ARealSongPlayedInRealTimeSoundsAsTheProgramRendersIt)
{
    const std::vector<std::string> songs = realSongs();
    if (songs.empty())
        GTEST_SKIP() << "no song in " << RealSongFolder << " (Debian's openttd-openmsx)";
    expectJalvPlaysAsTheProgram(songs[1], Bank, SongSeconds, {}, {});
}

// A session that jalv loads (-l) holds the bank file, as the plugin's state saved it: the song
// sounds as the program renders it with --bank-file.
TEST(Jalv, ASessionsBankFileIsLoadedWithItAndPlayed)
{
    const std::vector<std::string> songs = realSongs();
    if (songs.empty())
        GTEST_SKIP() << "no song in " << RealSongFolder << " (Debian's openttd-openmsx)";
    InstalledPlugin installed;
    ASSERT_TRUE(installed.failure.empty()) << installed.failure;
    ScratchFolder folder;
    BankSet moved = builtInBanks();
    moved.slots[0] = builtInBanks().slots[Bank];
    moved.slots[Bank] = builtInBanks().slots[8];
    const std::string file = folder.write("moved.tvb", bankFileBytes(moved));

    // The session as the plugin's own state interface saves it, from an instance given the file,
    // with the folders a host gives lilv (jalv's own).
    PluginHost host(installed.plugin);
    ASSERT_NE(host.instance, nullptr);
    host.run(256, {bankFileSet(host, file)});
    ScratchFolder sessionFolder;
    const std::string session = sessionFolder.file("session");
    const std::string scratch = sessionFolder.file("scratch");
    LilvState* state = lilv_state_new_from_instance(installed.plugin, host.instance, &host.map, scratch.c_str(),
                                                    session.c_str(), session.c_str(), session.c_str(),
                                                    [](const char*, void*, uint32_t*, uint32_t*) -> const void* {
                                                        return nullptr;
                                                    },
                                                    nullptr, 0, nullptr);
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(lilv_state_save(installed.world, &host.map, &host.unmap, state, nullptr, session.c_str(), "state.ttl"), 0);
    lilv_state_free(state);
    ASSERT_NE(readWholeFile(session + "/state.ttl").find("moved.tvb"), std::string::npos);
    ASSERT_TRUE(std::filesystem::exists(file));

    // The file's bank 5 is the built-in bank 8.
    expectJalvPlaysAsTheProgram(songs[1], Bank, 8, {"-l", session}, {"--bank-file=" + file});
}

} // namespace
