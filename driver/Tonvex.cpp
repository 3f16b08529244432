/*
 * Builds the player's objects on the stack, wires them together by reference and runs the stages
 * in order: start-up, set-up, playback loop. Either of the first two can end the program with its
 * own status.
 */
#include "driver/Tonvex.h"

#include "display/FallingBlockGame.h"
#include "display/NoteView.h"
#include "display/ScreenLog.h"
#include "driver/PlaybackLoop.h"
#include "driver/PlayerSetup.h"
#include "midi/ReportedBanks.h"
#include "player/Sequencer.h"
#include "driver/Startup.h"
#include "tester/InstrumentTester.h"

int runTonvex(int argc, const char* const* argv, Platform& platform, const BankSet& banks)
{
    // The program-lifetime objects: the display with its game, the note colours, the bank reports.
    ScreenLog screenLog(platform.console);
    NoteView noteView(screenLog);
    ReportedBanks reportedBanks;
    LoopFlags flags;
    // The game, the tester and the playback loop share this one flags object; the loop ends once
    // quitRequested is set in it.
    FallingBlockGame game(screenLog, platform.keyboard, flags);

    const StartupResult startup = runStartup(argc, argv, screenLog, platform.extraUsage, banks);
    if (!startup.proceed)
        return startup.status;
    const StartupSettings& settings = startup.settings;
    screenLog.cardCount = settings.cardCount;
    game.cardCount = settings.cardCount;
    // In tester mode the loop reads the keys itself, so the game is not connected. The lambda
    // holds a reference, so it must not run after game is gone.
    if (!settings.testerMode)
        screenLog.gameStep = [&game] { game.gameStep(); };

    Sequencer sequencer(platform.machine, screenLog, noteView, reportedBanks, settings.selectedBank, banks);
    const SetupResult setup = setUpPlayer(sequencer, argv[1], startup);
    if (!setup.proceed)
        return setup.status;

    InstrumentTester tester(sequencer.chip, screenLog, flags);
    return runPlaybackLoop(sequencer, settings, flags, platform.keyboard, tester, platform.controls);
}
