#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "emulator/EmulatorChoice.h"
#include "library/SpscRing.h"
#include "tonvex/tonvex.h"

// A register write as the captures take it, at a frame of the synth's whole run.
struct CapturedWrite {
    uint64_t frame = 0;
    uint16_t reg = 0;
    uint8_t value = 0;
};

// A synth opened outside the audio thread, with the writes of its chip's set-up.
struct PreparedPlayer {
    tonvex_player* player = nullptr;
    int bank = 0;
    std::vector<CapturedWrite> setUpWrites;
};

struct SynthEngineSettings {
    int fourOpChannels = -1;
    EmulatorChoice emulator = EmulatorChoice::Nuked;
    unsigned sampleRateHz = 44100;
    bool captureWrites = false;
    bool captureFrames = false;
    bool keepScreen = false;  // a terminal shows the player's screen: the synth keeps it
};

// The instrument as the audio side runs it: the library's synth, the MIDI bytes that input
// threads hand over, the captures that the main loop writes out. The audio side (a JACK process
// callback, the sound card's callback or a clocked thread) calls render and nothing else; it
// never waits, locks or allocates. A new bank is a new synth opened on the main thread and
// taken by the audio side between blocks (all sound off, the chip set up again).
struct SynthEngine {
    explicit SynthEngine(const SynthEngineSettings& settings);
    ~SynthEngine();
    SynthEngine(const SynthEngine&) = delete;
    SynthEngine& operator=(const SynthEngine&) = delete;

    // Main thread: opens a synth on `bank` for the audio side to take; a tonvex status.
    int prepareBank(int bank);
    void requestAllSoundOff() { allSoundOff.store(true, std::memory_order_release); }
    // Main thread: closes the synths that the audio side has let go.
    void collect();
    // Nothing is waiting to be played: no input bytes, no queued messages, no bank to take.
    bool idle() const;

    // Raw MIDI bytes from the one input thread, played as they arrive.
    SpscRing<uint8_t> input{size_t{1} << 16};

    struct TimedEvent {
        uint32_t offset = 0;  // frames into the block
        const uint8_t* bytes = nullptr;
        size_t size = 0;
    };
    // Audio side: the events (in order of offset) at their frames in this block, then `count`
    // interleaved stereo frames.
    void render(int16_t* frames, size_t count, const TimedEvent* events = nullptr, size_t eventCount = 0);

    SynthEngineSettings settings;
    SpscRing<CapturedWrite> writes;
    SpscRing<int16_t> samples;  // interleaved frames for the WAV file

    std::atomic<uint64_t> framesRendered{0};
    std::atomic<uint64_t> lastLoudFrame{0};
    std::atomic<uint32_t> lostMessages{0};  // events that found the queue full in a real-time thread
    std::atomic<uint32_t> lostCaptures{0};  // writes or frames the main loop did not take in time
    std::atomic<int> bank{-1};              // the bank the audio side plays
    std::atomic<size_t> pendingMessages{0};
    // The synth the audio side plays, for the main thread to read its screen (the main thread
    // also closes retired synths, so it never reads one it has closed).
    std::atomic<tonvex_player*> shown{nullptr};

private:
    void takeIncoming();
    void sendInput();
    void capture(const int16_t* frames, size_t count);
    static void recordWrite(void* user, uint64_t frame, uint16_t reg, uint8_t value);

    PreparedPlayer* current = nullptr;
    uint64_t playerStart = 0;  // the run's frame at which the current synth's frame 0 lies
    std::atomic<PreparedPlayer*> incoming{nullptr};
    std::atomic<PreparedPlayer*> retired{nullptr};
    std::atomic<bool> allSoundOff{false};
};
