#pragma once
#include <cstdint>

#include "bench/BenchPlatform.h"
#include "fm/banks/BankSet.h"
#include "display/FallingBlockGame.h"
#include "display/NoteView.h"
#include "display/ScreenLog.h"
#include "midi/MidiLoader.h"
#include "midi/ReportedBanks.h"
#include "player/FourOpChoice.h"
#include "player/LoopFlags.h"
#include "player/Sequencer.h"
#include "player/VoiceSetup.h"

// The songs the benchmarks play; the build puts their paths here.
#ifndef TONVEX_DENSE_SONG
#define TONVEX_DENSE_SONG "dense-song.mid"
#endif
#ifndef TONVEX_DEMO_SONG
#define TONVEX_DEMO_SONG "examples/tonvex-demo.mid"
#endif

// Everything the player builds around one song, wired as the program wires it (the game
// included, since the display's first write in an iteration runs one of its steps), on the
// benchmark platform.
struct BenchPlayer {
    // fourOpChannels < 0: the count the program chooses for the bank.
    explicit BenchPlayer(const char* fileName, uint32_t bank = 0, int fourOpChannels = -1)
        : sequencer(platform.machine, screenLog, noteView, reportedBanks, bank)
    {
        screenLog.gameStep = [this] { game.gameStep(); };
        // The core's own choices and checks, as the program and the library make them.
        const BankStatistics statistics = builtInBanks().statistics(bank);
        fourOpCount = fourOpChannels < 0 ? automaticFourOpCount(statistics, 1, false)
                                         : static_cast<uint32_t>(fourOpChannels);
        if (bank >= BankCount || fourOpCount > FourOpChannelsPerCard ||
            loadMidiFromFile(sequencer, fileName).status != MidiLoadStatus::Loaded)
            return;
        setUpVoices(sequencer, fourOpCount);
        loaded = !fourOpBankWouldBeSilent(statistics, fourOpCount);
    }
    BenchPlayer(const BenchPlayer&) = delete;
    BenchPlayer& operator=(const BenchPlayer&) = delete;

    BenchPlatform platform;
    ScreenLog screenLog{platform.console};
    NoteView noteView{screenLog};
    ReportedBanks reportedBanks;
    LoopFlags flags;
    FallingBlockGame game{screenLog, platform.keyboard, flags};
    Sequencer sequencer;
    uint32_t fourOpCount = 0;
    bool loaded = false;
};
