#pragma once
#include <cstdint>
#include <set>
#include <string>

#include "bench/BenchPlatform.h"
#include "display/FallingBlockGame.h"
#include "display/NoteView.h"
#include "display/ScreenLog.h"
#include "driver/PlayerSetup.h"
#include "player/Sequencer.h"
#include "driver/Startup.h"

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
        // The command line as the program gets it, so that the checks and choices are its own.
        const std::string bankArgument = std::to_string(bank);
        const std::string fourOpArgument = std::to_string(fourOpChannels);
        const char* argv[] = {"tonvex", fileName, bankArgument.c_str(), "1", fourOpArgument.c_str()};
        const StartupResult startup = runStartup(fourOpChannels < 0 ? 3 : 5, argv, screenLog, nullptr);
        settings = startup.settings;
        loaded = startup.proceed && setUpPlayer(sequencer, fileName, startup).proceed;
    }
    BenchPlayer(const BenchPlayer&) = delete;
    BenchPlayer& operator=(const BenchPlayer&) = delete;

    BenchPlatform platform;
    ScreenLog screenLog{platform.console};
    NoteView noteView{screenLog};
    std::set<uint32_t> reportedBanks;
    LoopFlags flags;
    FallingBlockGame game{screenLog, platform.keyboard, flags};
    Sequencer sequencer;
    StartupSettings settings;
    bool loaded = false;
};
