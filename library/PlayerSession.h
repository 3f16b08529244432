#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/NoteView.h"
#include "display/ScreenLog.h"
#include "display/TextScreen.h"
#include "emulator/EmulatorChoice.h"
#include "library/MessageQueue.h"
#include "midi/MidiLoader.h"
#include "midi/ReportedBanks.h"
#include "platform/Console.h"
#include "platform/Machine.h"
#include "player/PlaybackStep.h"
#include "player/Sequencer.h"

// What a session needs to know of its player's choices.
struct SessionSettings {
    uint32_t bank = 0;
    uint32_t fourOpCount = 0;
    uint32_t sampleRateHz = 44100;
    EmulatorChoice emulator = EmulatorChoice::Nuked;
    int64_t allowedLoopReturns = 0;  // < 0: never ends at a return
};

// Where register writes go besides the emulator: the library caller's callback.
struct RegisterTap {
    void (*callback)(void* user, uint64_t sample, uint16_t reg, uint8_t value) = nullptr;
    void* user = nullptr;
};

// One pass through a song from its start: the sequencer on a machine whose OPL3 ports lead to an
// emulator, its display on a screen in memory (drawn only when asked), the loop's iterations on a
// virtual clock. It is what `tonvex --fast --wav` does, frame for frame. A seek back builds a
// new session. Not copied or moved: the machine's functions point into it.
struct PlayerSession {
    PlayerSession(const SessionSettings& settings, const RegisterTap& tap);
    PlayerSession(const PlayerSession&) = delete;
    PlayerSession& operator=(const PlayerSession&) = delete;

    // Loads the song and resets the chip for it.
    MidiLoadStatus open(const uint8_t* data, size_t size);
    // No song: the chip is reset as for one, and each iteration plays the messages of `queue`
    // that are due by its first frame instead of the tracks' events. It never ends.
    void openSynth(MessageQueue& queue);
    // Plays on for up to `frameCount` frames, written to `frames` when given, else only passed
    // (the chip still hears every write). Returns the frames played: fewer only at the end.
    // With `pastEnd`, an ended song's chip goes on sounding in iterations without playback.
    size_t play(int16_t* frames, size_t frameCount, bool pastEnd = false);
    void setMutedChannels(uint16_t mask);
    // Draws the log and the note cells into `screen` from now on, or stops drawing them.
    void setDisplayShown(bool shown);
    uint64_t position() const;  // frames played so far

    SessionSettings settings;
    const RegisterTap& tap;
    Machine machine;
    TextScreen screen;
    Console console;
    ScreenLog screenLog;
    NoteView noteView;
    ReportedBanks reportedBanks;
    Sequencer sequencer;
    PlaybackClock clock;
    OplEmulator emulator;
    uint64_t iterations = 0;            // loop iterations begun (timer ticks halted for)
    uint64_t frame = 0;                 // frames the emulator has made or passed: the chip's time
    std::vector<int16_t> pending;       // an iteration's frames made, of which the last
    size_t pendingFrames = 0;           // pendingFrames are not yet played
    uint64_t iterationEndFrame = 0;     // where the current iteration's sound ends
    bool ended = false;
    MessageQueue* messages = nullptr;  // set: a synth's session

private:
    void writeRegister(uint16_t reg, uint8_t value);
    void step(uint32_t elapsedTicks);
    void playDueMessages();
    // Without a callback the chip's writes go straight to the emulator; called before every pass
    // of playback, since the caller may set or remove the callback between calls.
    void routeWrites();
    bool writesTapped = false;
};
