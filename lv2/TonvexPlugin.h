#pragma once
#include <cstddef>
#include <cstdint>

#include <lv2/atom/atom.h>
#include <lv2/log/logger.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include "lv2/ChannelMemory.h"
#include "lv2/SynthChoice.h"
#include "tonvex/tonvex.h"

// What the audio thread asks of the worker thread: a synth opened (which allocates), or
// synths closed (which frees). Copied whole through the host's worker channel.
struct WorkRequest {
    enum class Kind : uint32_t { Open, Close };
    enum class Purpose : uint32_t { Playing, Standby };
    static constexpr size_t MaxClosed = 4;

    Kind kind = Kind::Open;
    Purpose purpose = Purpose::Playing;
    SynthChoice choice;
    tonvex_player* closed[MaxClosed] = {};
};

// The worker's answer to an Open.
struct WorkResponse {
    WorkRequest::Purpose purpose = WorkRequest::Purpose::Playing;
    SynthChoice choice;
    tonvex_player* synth = nullptr;  // null: the open failed
};

// One instance of the instrument: a library synth fed the block's MIDI events at their frames
// and rendered into the two outputs. A spare synth with the same settings waits for a System
// Reset; new settings come through the worker and are swapped in at the start of a block.
struct TonvexPlugin {
    static constexpr size_t ChunkFrames = 256;  // rendered at a time, whatever the block's length
    static constexpr size_t MaxWaitingCloses = 16;

    // Set up outside the audio thread: opens the synth and its spare; false when it cannot.
    bool start(uint32_t sampleRateHz, LV2_URID_Map* map, LV2_Worker_Schedule* schedule, LV2_Log_Log* log);
    // Outside the audio thread: a synth that has played is replaced by a fresh one.
    void activate();
    void run(uint32_t frameCount);
    // The worker thread's side and the answer's arrival in the audio thread.
    LV2_Worker_Status work(LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle, uint32_t size,
                           const void* data);
    LV2_Worker_Status takeResponse(uint32_t size, const void* data);
    void finish();  // closes everything it holds

    // Ports.
    const LV2_Atom_Sequence* midiIn = nullptr;
    float* outputs[2] = {};
    const float* bankControl = nullptr;
    const float* fourOpControl = nullptr;
    const float* emulatorControl = nullptr;
    const float* gainControl = nullptr;

    uint32_t sampleRateHz = 44100;
    LV2_URID midiEvent = 0;
    LV2_Worker_Schedule* schedule = nullptr;
    LV2_Log_Logger logger{};

    tonvex_player* synth = nullptr;  // plays
    SynthChoice synthChoice;
    uint64_t synthFrames = 0;        // frames it has rendered
    tonvex_player* spare = nullptr;  // fresh, for a System Reset
    SynthChoice spareChoice;

    bool requestInFlight = false;
    SynthChoice failedChoice;        // an open that failed is not asked again until the controls change
    bool openFailed = false;
    bool resetWanted = false;        // a System Reset waits for a fresh synth
    bool arrived = false;
    WorkResponse arrival;
    tonvex_player* waitingCloses[MaxWaitingCloses] = {};
    size_t waitingCloseCount = 0;

    ChannelMemory memory;
    float gain = 1.0f;
    bool gainKnown = false;
    int16_t chunk[2 * ChunkFrames] = {};

private:
    void takeArrival();
    void askForWork(const SynthChoice& asked);
    bool requestOpen(WorkRequest::Purpose purpose, const SynthChoice& choice);
    void closeLater(tonvex_player* player);
    void sendCloses();
    void startFresh(tonvex_player* fresh, const SynthChoice& choice, bool keepChannels);
    void systemReset();
    void render(uint32_t from, uint32_t to, float gainFrom, float gainStep);
    void playEvent(const uint8_t* bytes, uint32_t size, uint32_t offset, uint32_t rendered);
    void reportFallBack(const SynthChoice& choice);  // outside the audio thread only
};
