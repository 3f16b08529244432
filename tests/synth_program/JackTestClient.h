#pragma once
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// The other side of the synth in a test: a JACK client that sends MIDI events at JACK frames of
// its choosing out of "midi_out" and records what reaches "in_left" and "in_right", with the
// JACK frame of the first sample recorded.
struct JackTestClient {
    struct Event {
        uint64_t frame;  // JACK frame time
        std::vector<uint8_t> bytes;
    };

    jack_client_t* client = nullptr;
    jack_port_t* midiOut = nullptr;
    jack_port_t* inLeft = nullptr;
    jack_port_t* inRight = nullptr;
    std::vector<Event> events;        // ascending frames, set before `go`
    std::atomic<size_t> nextEvent{0};
    std::atomic<bool> sending{false};
    std::vector<float> left;
    std::vector<float> right;
    std::atomic<size_t> recorded{0};
    std::atomic<uint64_t> firstFrame{0};
    std::atomic<uint32_t> gaps{0};  // periods that did not follow the one before

    explicit JackTestClient(const std::string& name, size_t recordFrames)
        : left(recordFrames), right(recordFrames)
    {
        jack_status_t status;
        client = jack_client_open(name.c_str(), JackNoStartServer, &status);
        if (!client)
            return;
        midiOut = jack_port_register(client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        inLeft = jack_port_register(client, "in_left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        inRight = jack_port_register(client, "in_right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client, process, this);
        jack_activate(client);
    }
    ~JackTestClient()
    {
        if (client) {
            jack_deactivate(client);
            jack_client_close(client);
        }
    }

    bool ok() const { return client && midiOut && inLeft && inRight; }
    uint64_t now() const { return jack_frame_time(client); }
    bool connectTo(const std::string& synth)
    {
        const std::string self = jack_get_client_name(client);
        return jack_connect(client, (self + ":midi_out").c_str(), (synth + ":midi_in").c_str()) == 0 &&
               jack_connect(client, (synth + ":out_left").c_str(), (self + ":in_left").c_str()) == 0 &&
               jack_connect(client, (synth + ":out_right").c_str(), (self + ":in_right").c_str()) == 0;
    }
    void go() { sending.store(true, std::memory_order_release); }
    bool sentAll() const { return nextEvent.load() == events.size(); }

    static int process(jack_nframes_t frames, void* self)
    {
        auto& c = *static_cast<JackTestClient*>(self);
        const uint64_t start = jack_last_frame_time(c.client);
        void* midi = jack_port_get_buffer(c.midiOut, frames);
        jack_midi_clear_buffer(midi);
        if (c.sending.load(std::memory_order_acquire)) {
            size_t i = c.nextEvent.load(std::memory_order_relaxed);
            // Late events (before this period) go at its start.
            while (i < c.events.size() && c.events[i].frame < start + frames) {
                const uint64_t at = c.events[i].frame > start ? c.events[i].frame - start : 0;
                jack_midi_event_write(midi, static_cast<jack_nframes_t>(at), c.events[i].bytes.data(),
                                      c.events[i].bytes.size());
                ++i;
            }
            c.nextEvent.store(i, std::memory_order_relaxed);
        }
        const auto* l = static_cast<const float*>(jack_port_get_buffer(c.inLeft, frames));
        const auto* r = static_cast<const float*>(jack_port_get_buffer(c.inRight, frames));
        if (c.recorded.load(std::memory_order_relaxed) == 0)
            c.firstFrame.store(start, std::memory_order_relaxed);
        // Each period where its frames belong: a period the server skipped stays a gap of silence.
        size_t at = static_cast<size_t>(start - c.firstFrame.load(std::memory_order_relaxed));
        if (at != c.recorded.load(std::memory_order_relaxed))
            c.gaps.fetch_add(1, std::memory_order_relaxed);
        for (jack_nframes_t i = 0; i < frames && at < c.left.size(); ++i, ++at) {
            c.left[at] = l[i];
            c.right[at] = r[i];
        }
        c.recorded.store(std::min(at, c.left.size()), std::memory_order_release);
        return 0;
    }
};
