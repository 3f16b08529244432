#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/log/logger.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include "lv2/ChannelMemory.h"
#include "lv2/PluginPorts.h"
#include "lv2/SynthChoice.h"
#include "tonvex/tonvex.h"

// What the audio thread asks of the worker thread: a synth opened (which allocates), or
// synths and bank sets closed (which frees). Copied whole through the host's worker channel.
struct WorkRequest {
    enum class Kind : uint32_t { Open, Close, LoadBanks };
    enum class Purpose : uint32_t { Playing, Standby };
    static constexpr size_t MaxClosed = 4;

    Kind kind = Kind::Open;
    Purpose purpose = Purpose::Playing;
    SynthChoice choice;
    tonvex_player* closed[MaxClosed] = {};
    tonvex_banks* closedBanks[MaxClosed] = {};
};

// A bank file to load (reading a file is the worker's): sent as far as the path's ending 0.
struct BankFileRequest {
    WorkRequest::Kind kind = WorkRequest::Kind::LoadBanks;
    uint32_t pathBytes = 0;  // with the ending 0; 1: back to the built-in banks
    char path[MaxBankPathBytes] = {};
};

enum class ResponseKind : uint32_t { Synth, Banks };

// The worker's answer to an Open.
struct WorkResponse {
    ResponseKind kind = ResponseKind::Synth;
    WorkRequest::Purpose purpose = WorkRequest::Purpose::Playing;
    SynthChoice choice;
    tonvex_player* synth = nullptr;  // null: the open failed
};

// The worker's answer to a LoadBanks that succeeded: the set and its path, sent as far as the
// path's ending 0.
struct BanksResponse {
    ResponseKind kind = ResponseKind::Banks;
    tonvex_banks* banks = nullptr;  // null: the built-in banks
    uint32_t pathBytes = 0;
    char path[MaxBankPathBytes] = {};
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
    LV2_Worker_Status loadBanks(LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle, uint32_t size,
                                const void* data);
    void finish();  // closes everything it holds
    // Takes a loaded set (null: the built-in banks) as the one new synths play; the old one is
    // closed by the worker. In the audio thread, or in a restore, which never runs beside it.
    void adoptBanks(tonvex_banks* loaded, const char* path);
    // The host's state: the bank file's path (not in the audio thread; restore not during run()).
    LV2_State_Status saveState(LV2_State_Store_Function store, LV2_State_Handle handle,
                               const LV2_Feature* const* features);
    LV2_State_Status restoreState(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                                  const LV2_Feature* const* features);

    // Ports.
    const LV2_Atom_Sequence* midiIn = nullptr;
    float* outputs[2] = {};
    const float* bankControl = nullptr;
    const float* fourOpControl = nullptr;
    const float* emulatorControl = nullptr;
    const float* gainControl = nullptr;
    LV2_Atom_Sequence* notify = nullptr;

    uint32_t sampleRateHz = 44100;
    LV2_URID midiEvent = 0;
    struct {
        LV2_URID atomObject, atomPath, patchSet, patchGet, patchProperty, patchValue, bankFile;
    } uris{};
    LV2_Atom_Forge forge{};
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

    // The bank file: the plugin's hold of its set, which every synth it opens plays.
    tonvex_banks* banks = nullptr;
    uint32_t banksGeneration = 0;
    char bankPath[MaxBankPathBytes] = {};  // the audio thread's copy, for the notifications
    bool notifyWanted = false;
    tonvex_banks* waitingBankCloses[MaxWaitingCloses] = {};
    size_t waitingBankCloseCount = 0;
    std::mutex savedLock;  // the path that a state save stores, set where the set was loaded
    std::string savedPath;
    alignas(8) uint8_t patchScratch[sizeof(LV2_Atom) + MaxBankPathBytes + 128] = {};
    BankFileRequest bankRequest;

    ChannelMemory memory;
    float gain = 1.0f;
    bool gainKnown = false;
    int16_t chunk[2 * ChunkFrames] = {};

private:
    SynthChoice askedChoice() const;
    void hearPatch(const uint8_t* bytes, uint32_t size);
    void writeNotifications();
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
