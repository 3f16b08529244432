/*
 * Joins a synth engine to a JACK server. open registers the ports and sizes the buffers, activate
 * hands over the callbacks, and from then on JACK calls process for each period on its own thread.
 * There the presence of leftPort decides whether MIDI is rendered to audio or only passed on to
 * the engine's input. When the server goes away, shutdown stores the reason and raises gone, which
 * failed reports and deactivate respects.
 */
#include "platform/linux/jack/JackClient.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t MostEventsPerPeriod = 4096;
constexpr size_t LargestPeriodFrames = 8192;  // JACK's largest buffer size
// Maps the 16-bit range to JACK's floats: -32768 becomes -1.0 and 16384 becomes 0.5.
constexpr float SampleScale = 1.0f / 32768.0f;

// JACK prints its own complaints (no server found, ...) on stderr: the program says it in one line.
void quietJack(const char*) {}

} // namespace

bool JackClient::serverRuns()
{
    // Set before the client opens, since it is the failing open that would print.
    jack_set_error_function(quietJack);
    jack_set_info_function(quietJack);
    jack_status_t status;
    jack_client_t* probe = jack_client_open("tonvex-probe", JackNoStartServer, &status);
    if (!probe)
        return false;
    jack_client_close(probe);
    return true;
}

std::unique_ptr<JackClient> JackClient::open(const std::string& name, bool midiInput, bool audioOutput,
                                             std::string& error)
{
    jack_set_error_function(quietJack);
    jack_set_info_function(quietJack);
    jack_status_t status;
    auto jack = std::make_unique<JackClient>();
    // JackUseExactName makes a taken name fail instead of being altered, which is the case the
    // first message below reports.
    jack->client = jack_client_open(name.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackUseExactName),
                                    &status);
    if (!jack->client) {
        if (status & JackNameNotUnique)
            error = "the JACK client name '" + name + "' is taken; choose another with --name";
        else if (status & JackServerFailed)
            error = "no JACK server is running (start one, e.g. jackd -d alsa, or use --input=alsa or --input=FILE "
                    "with --output=sdl)";
        else
            error = "cannot open a JACK client";
        return nullptr;
    }
    if (midiInput) {
        jack->midiPort = jack_port_register(jack->client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        if (!jack->midiPort) {
            error = "cannot register the JACK MIDI input port";
            // Dropping the pointer runs the destructor, which closes the client and with it any
            // port already registered.
            return nullptr;
        }
    }
    if (audioOutput) {
        jack->leftPort = jack_port_register(jack->client, "out_left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        jack->rightPort = jack_port_register(jack->client, "out_right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        if (!jack->leftPort || !jack->rightPort) {
            error = "cannot register the JACK audio output ports";
            return nullptr;
        }
    }
    // Both buffers get their full size now because process runs on a real-time thread. The block
    // holds 8192 stereo frames, that is 16384 samples.
    jack->events.resize(MostEventsPerPeriod);
    jack->block.resize(2 * LargestPeriodFrames);
    return jack;
}

JackClient::~JackClient()
{
    // Callbacks must have ended before the client and the buffers they use go away. After a failed
    // open, active is still false and this does nothing.
    deactivate();
    if (client)
        jack_client_close(client);
}

uint32_t JackClient::sampleRateHz() const
{
    return jack_get_sample_rate(client);
}

uint32_t JackClient::periodFrames() const
{
    return jack_get_buffer_size(client);
}

bool JackClient::activate(SynthEngine& synthEngine, std::string& error)
{
    // Set before jack_activate, because process may run at once and uses the pointer without a
    // check. The engine has to outlive the callbacks.
    engine = &synthEngine;
    jack_set_process_callback(client, process, this);
    jack_set_xrun_callback(client, xrun, this);
    jack_on_info_shutdown(
        client, [](jack_status_t status, const char* reason, void* self) { shutdown(status, reason, self); }, this);
    if (jack_activate(client) != 0) {
        error = "cannot activate the JACK client";
        return false;
    }
    active = true;
    // JACK connects only the ports of an active client, so this cannot move above the activation.
    // The results are ignored: the client stays usable with its outputs unconnected.
    if (leftPort) {
        // To the speakers where the server has them; a user's own connections come on top.
        const char** playback = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput);
        if (playback) {
            // Where the server offers a single playback port, only the left output is connected.
            if (playback[0])
                jack_connect(client, jack_port_name(leftPort), playback[0]);
            if (playback[0] && playback[1])
                jack_connect(client, jack_port_name(rightPort), playback[1]);
            jack_free(playback);
        }
    }
    return true;
}

bool JackClient::connectSource(const std::string& port, std::string& error)
{
    if (!midiPort) {
        error = "--connect needs a JACK MIDI input (--input=jack)";
        return false;
    }
    // Needs an active client, so activate comes first. EEXIST means that the two ports are already
    // connected, which counts as success.
    const int result = jack_connect(client, port.c_str(), jack_port_name(midiPort));
    if (result != 0 && result != EEXIST) {
        error = "cannot connect the JACK port '" + port + "' to " + jack_port_name(midiPort);
        return false;
    }
    return true;
}

void JackClient::deactivate()
{
    // Once the server has gone there is nothing left to deactivate. The flag is cleared either
    // way, so a second call does nothing.
    if (active && !gone.load())
        jack_deactivate(client);
    active = false;
}

bool JackClient::failed(std::string& reason) const
{
    // Pairs with the release store in shutdown: whoever sees gone as true also sees the finished
    // text in goneReason.
    if (!gone.load(std::memory_order_acquire))
        return false;
    reason = std::string("the JACK server went away") + (goneReason[0] ? std::string(" (") + goneReason + ")" : "");
    return true;
}

int JackClient::process(uint32_t frames, void* self)
{
    JackClient& jack = *static_cast<JackClient*>(self);
    size_t eventCount = 0;
    if (jack.midiPort) {
        void* buffer = jack_port_get_buffer(jack.midiPort, frames);
        const uint32_t count = jack_midi_get_event_count(buffer);
        for (uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, i) != 0)
                continue;
            // A message that the input takes only in part counts as one lost message, however many
            // bytes are missing.
            if (!jack.leftPort) {
                // The sound goes elsewhere: the bytes are played as they arrive.
                if (jack.engine->input.push(event.buffer, event.size) < event.size)
                    jack.engine->lostMessages.fetch_add(1, std::memory_order_relaxed);
                continue;
            }
            // The list must not grow on this thread, so events beyond its 4096 places are counted
            // as lost and skipped.
            if (eventCount == jack.events.size()) {
                jack.engine->lostMessages.fetch_add(1, std::memory_order_relaxed);
                continue;
            }
            // A time beyond the period is held to its length: with 256 frames, 300 becomes 256.
            jack.events[eventCount++] = {std::min(event.time, frames), event.buffer, event.size};
        }
    }
    if (!jack.leftPort)
        return 0;
    auto* left = static_cast<float*>(jack_port_get_buffer(jack.leftPort, frames));
    auto* right = static_cast<float*>(jack_port_get_buffer(jack.rightPort, frames));
    const size_t chunk = jack.block.size() / 2;
    // A period larger than the block is rendered in pieces: 10000 frames would go as 8192 and then
    // 1808, while 1024 take a single pass.
    for (uint32_t done = 0; done < frames;) {
        const size_t n = std::min<size_t>(chunk, frames - done);
        // The period's events all go with its first piece: each plays at its own frame.
        jack.engine->render(jack.block.data(), n, done == 0 ? jack.events.data() : nullptr, done == 0 ? eventCount : 0);
        for (size_t i = 0; i < n; ++i) {
            // The engine writes left and right samples in turn; JACK wants a separate buffer for
            // each channel.
            left[done + i] = jack.block[2 * i] * SampleScale;
            right[done + i] = jack.block[2 * i + 1] * SampleScale;
        }
        done += static_cast<uint32_t>(n);
    }
    return 0;
}

int JackClient::xrun(void* self)
{
    static_cast<JackClient*>(self)->xrunCount.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

void JackClient::shutdown(int, const char* reason, void* self)
{
    JackClient& jack = *static_cast<JackClient*>(self);
    // The array starts zeroed and its last byte is never written, so a reason of 255 characters or
    // more is cut but still terminated.
    if (reason)
        std::strncpy(jack.goneReason, reason, sizeof jack.goneReason - 1);
    jack.gone.store(true, std::memory_order_release);
}
