#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/midi/AlsaEventBytes.h"
#include "library/SpscRing.h"

typedef struct _snd_seq snd_seq_t;

// An ALSA sequencer client with one writable port, as `aconnect -l` lists it ("client N: 'NAME'"
// with port 0 "NAME MIDI in"), for DOSBox, a game under Wine or a keyboard to play into. Its
// events are played as they arrive.
struct AlsaSequencerInput {
    static constexpr const char* SequencerDevice = "/dev/snd/seq";
    static bool sequencerPresent();
    // The one line for a machine without the sequencer.
    static std::string missingSequencerError();
    // On failure returns nullptr and sets `error` to one line.
    static std::unique_ptr<AlsaSequencerInput> open(const std::string& name, std::string& error);
    ~AlsaSequencerInput();
    AlsaSequencerInput(const AlsaSequencerInput&) = delete;
    AlsaSequencerInput& operator=(const AlsaSequencerInput&) = delete;

    // "client:port" or a client's name, as aconnect takes it.
    bool connectSource(const std::string& source, std::string& error);
    void start(SpscRing<uint8_t>& ring);
    void stop();
    std::string address() const;  // "client:port" of our port

    AlsaSequencerInput() = default;
    snd_seq_t* seq = nullptr;
    int port = -1;
    std::thread reader;
    std::atomic<bool> stopping{false};
    AlsaEventBytes bytes;
    std::vector<uint8_t> message;

private:
    void run(SpscRing<uint8_t>& ring);
};
