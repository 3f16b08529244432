/*
 * Loads the song, checks the card count, sets up the voices and then refuses a four-op bank that
 * the chosen channel count would leave silent. The first step to fail ends the set-up and decides
 * the exit status: 2 for the file, -1 for the card count, 0 for the bank.
 */
#include "driver/PlayerSetup.h"

#include "midi/MidiLoader.h"
#include "player/FourOpChoice.h"
#include "player/VoiceSetup.h"

SetupResult setUpPlayer(Sequencer& sequencer, const char* fileName, const StartupResult& startup)
{
    const Console& console = sequencer.screenLog.console;
    const StartupSettings& settings = startup.settings;
    SetupResult result;

    if (!loadMidiFile(sequencer, fileName, console)) {
        result.status = 2;
        return result;
    }
    if (settings.cardCount != 1) {
        printError(console, "ERROR: Hardware implementation only supports 1 OPL3 card\n");
        result.status = -1;
        return result;
    }
    setUpVoices(sequencer, settings.fourOpChannelCount);

    if (fourOpBankWouldBeSilent(startup.statistics, settings.fourOpChannelCount)) {
        printError(console,
                   "ERROR: You have selected a bank that consists almost exclusively of four-op patches.\n"
                   "       The results (silence + much cpu load) would be probably\n"
                   "       not what you want, therefore ignoring the request.\n");
        // The refused bank ends the program with the same status as a completed playback.
        result.status = 0;
        return result;
    }
    result.proceed = true;
    return result;
}
