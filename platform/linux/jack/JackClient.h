#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "synth/SynthEngine.h"

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

// tonvex-synth as a JACK client: exactly one MIDI input port ("midi_in") and, when it is the
// output, two audio output ports ("out_left", "out_right"). As the output, the process callback
// plays the period's MIDI events at their frame offsets and renders the period; as the input only,
// it hands the events' bytes to the engine's input. It never waits, locks or allocates.
struct JackClient {
    // Whether a JACK server answers (none is started).
    static bool serverRuns();
    // On failure returns nullptr and sets `error` to one line without the program's name.
    static std::unique_ptr<JackClient> open(const std::string& name, bool midiInput, bool audioOutput,
                                            std::string& error);
    ~JackClient();
    JackClient(const JackClient&) = delete;
    JackClient& operator=(const JackClient&) = delete;

    uint32_t sampleRateHz() const;
    uint32_t periodFrames() const;
    // Starts the callbacks on `engine`; connects the audio outputs to the system's playback ports
    // when there are any. On failure false and one line in `error`.
    bool activate(SynthEngine& engine, std::string& error);
    // Connects a MIDI source port to the input; false and one line in `error` on failure.
    bool connectSource(const std::string& port, std::string& error);
    void deactivate();

    bool failed(std::string& reason) const;  // the server went away
    uint32_t xruns() const { return xrunCount.load(std::memory_order_relaxed); }

    JackClient() = default;
    jack_client_t* client = nullptr;
    jack_port_t* midiPort = nullptr;
    jack_port_t* leftPort = nullptr;
    jack_port_t* rightPort = nullptr;
    SynthEngine* engine = nullptr;
    bool active = false;
    std::vector<int16_t> block;                 // one period's frames, made before activation
    std::vector<SynthEngine::TimedEvent> events;
    std::atomic<bool> gone{false};
    std::atomic<uint32_t> xrunCount{0};
    char goneReason[256] = {};

private:
    static int process(uint32_t frames, void* self);
    static int xrun(void* self);
    static void shutdown(int status, const char* reason, void* self);  // status: a jack_status_t
};
