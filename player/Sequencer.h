#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "display/NoteView.h"
#include "display/ScreenLog.h"
#include "fm/OplChip.h"
#include "midi/MidiChannelState.h"
#include "midi/NodePool.h"
#include "midi/PlaybackPosition.h"
#include "midi/ReportedBanks.h"
#include "midi/TrackScheduler.h"

// The most notes of modulated channels that one iteration's vibrato step refreshes.
constexpr size_t VibratoNotesPerIteration = 32;

// Where the vibrato step goes on when there are more such notes: MIDI channel, then the lowest note to take.
struct VibratoTurn {
    uint32_t midiChannel = 0;
    uint16_t note = 0;
};

// Room for the young held users that placing a note gathers, far more than real music holds.
constexpr size_t SharerScratchReserve = 512;

// The one object that owns the playback state. Members are released in reverse order.
struct Sequencer {
    Sequencer(Machine& machine, ScreenLog& screenLog, NoteView& noteView, ReportedBanks& reportedBanks,
              uint32_t selectedBank, const BankSet& banks = builtInBanks())
        : channels(channelsOnPool(nodePool)), chip(machine, banks), screenLog(screenLog), noteView(noteView),
          reportedBanks(reportedBanks), selectedBank(selectedBank), banks(banks)
    {
        sharerScratch.reserve(SharerScratchReserve);
    }

    // First, so that it outlives the maps that take their nodes from it.
    NodePool nodePool;
    PlaybackPosition currentPosition;
    LoopStartPosition loopStartPosition;
    std::array<MidiChannelState, MidiChannelCount> channels;
    std::vector<FmChannelState> fmChannelStates;  // made by setUpVoices, on the pool
    // Reused by each note placing for the sharers it gathers, so that placing takes no memory.
    std::vector<uint32_t> sharerScratch;
    std::vector<std::vector<uint8_t>> trackData;
    double tempoFactor = 0.0;
    double secondsPerTick = 0.0;
    bool loopStartRequested = false;
    bool loopEndRequested = false;
    OplChip chip;
    TrackSchedule schedule;
    VibratoTurn vibratoTurn;

    // How often playback has returned to its loop start (the host's --once option reads it).
    uint32_t loopReturns = 0;
    // Bit k set: note-ons of MIDI channel k start no note (a library caller's mute).
    uint16_t mutedChannels = 0;
    // Sees each channel message that a track plays, before it acts (null: nobody looks).
    void (*messageTap)(void* user, uint8_t status, uint8_t first, uint8_t second) = nullptr;
    void* messageTapUser = nullptr;

    // Program-lifetime objects the sequencer reports to (not owned).
    ScreenLog& screenLog;
    NoteView& noteView;
    ReportedBanks& reportedBanks;  // each undefined-bank report appears once
    uint32_t selectedBank;
    const BankSet& banks;  // what selectedBank is a bank of; outlives the sequencer
};

ActiveNote* findActiveNote(Sequencer& sequencer, uint32_t midiChannel, uint32_t note);
