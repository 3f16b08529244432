/*
 * Prints the banner, then turns the command line into the settings the rest of the player runs
 * with. The arguments are taken in order, and later steps rest on earlier ones: the bank gives the
 * statistics, and these with the card count give the four-op count when the user names none.
 * Missing or refused arguments return early with proceed still false and status 0; only the last
 * step sets proceed.
 */
#include "driver/Startup.h"

#include <cctype>
#include <climits>
#include <cstdlib>

#include "platform/Console.h"

#ifndef TONVEX_VERSION_TEXT
#error "the build gives the project's version as TONVEX_VERSION_TEXT"
#endif

namespace {

constexpr int TitleAttribute = 15;
constexpr int BannerAttribute = 3;
constexpr int TextAttribute = 7;

const char* const UsageText =
    "Usage: tonvex <midifilename> [ <banknumber> [ <numcards> [ <numfourops>] ] ]\n"
    "       tonvex <midifilename> -1   To enter instrument tester";

const char* const HelpText =
    "     Use banks 1-4 to play Descent \"q\" soundtracks.\n"
    "     Look up the relevant bank number from descent.sng.\n"
    "\n"
    "     The fourth parameter can be used to specify the number\n"
    "     of four-op channels to use. Each four-op channel eats\n"
    "     the room of two regular channels. Use as many as required.\n"
    "     The Doom & Hexen sets require one or two, while\n"
    "     Miles four-op set requires the maximum of numcards*6.\n";

} // namespace

// Text with no leading digits gives 0, and anything after the number is ignored, so "3x" reads as
// 3. The comparisons matter where long is wider than 32 bits: 3000000000 becomes 2147483647
// instead of wrapping in the cast. Where long has 32 bits, strtol has already clamped.
int32_t parseNumber(const char* text)
{
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int32_t>(value);
}

StartupResult runStartup(int argc, const char* const* argv, ScreenLog& screenLog, const char* extraUsage,
                         const BankSet& banks)
{
    const Console& console = screenLog.console;
    StartupResult result;
    StartupSettings& settings = result.settings;

    screenLog.setColour(TitleAttribute);
    printOutput(console, "TONVEX_A: MIDI player for OPL3 hardware\n");
    console.flushOutput();
    screenLog.setColour(BannerAttribute);
    printOutput(console, "tonvex version %s\n", TONVEX_VERSION_TEXT);
    console.flushOutput();
    screenLog.setColour(TextAttribute);

    // Passing this check guarantees that argv[1] exists, which the caller relies on when it loads
    // the file.
    if (argc < 2) {
        printOutput(console, "%s\n", UsageText);
        // Only the first row carries the heading; the others pad ten blanks so that the numbers
        // line up.
        for (uint32_t bank = 0; bank < BankCount; ++bank)
            printOutput(console, "%10s%2u = %s\n", bank == 0 ? "Banks:" : "", bank, banks.names[bank]);
        printOutput(console, "%s\n", HelpText);
        if (extraUsage)
            printOutput(console, "%s", extraUsage);
        console.flushOutput();
        return result;
    }

    if (argc > 2) {
        const int32_t bank = parseNumber(argv[2]);
        if (bank == -1) {
            settings.testerMode = true;
            settings.selectedBank = 0;
        } else {
            // The cast makes one upper check enough: -2 becomes 4294967294 and is refused like any
            // other number that is too large.
            settings.selectedBank = static_cast<uint32_t>(bank);
            if (settings.selectedBank > BankCount - 1) {
                printError(console, "bank number may only be 0..%u.\n", BankCount - 1);
                return result;
            }
        }
        printOutput(console, "FM instrument bank %u selected.\n", settings.selectedBank);
    }

    // The reference is bound to the member of result, not to a temporary, so the caller receives
    // the same figures. Tester mode gets those of bank 0.
    const BankStatistics& statistics = result.statistics = banks.statistics(settings.selectedBank);
    printOutput(console, "This bank has %u/%u four-op melodic instruments and %u/%u percussive ones.\n",
                statistics.fourOpMelodic, statistics.melodic, statistics.fourOpPercussive,
                statistics.percussive);

    if (argc > 3) {
        settings.cardCount = static_cast<uint32_t>(parseNumber(argv[3]));
        if (settings.cardCount != 1) {
            printError(console, "number of cards may only be 1..%u.\n", MaxCardCount);
            return result;
        }
    }

    if (argc > 4) {
        // Here -1 has no special meaning: as an unsigned value it exceeds the limit and is
        // refused.
        settings.fourOpChannelCount = static_cast<uint32_t>(parseNumber(argv[4]));
        const uint32_t limit = settings.cardCount * FourOpChannelsPerCard;
        if (settings.fourOpChannelCount > limit) {
            printError(console, "number of four-op channels may only be 0..%u when %u OPL3 cards are used.\n",
                       limit, settings.cardCount);
            return result;
        }
    } else {
        // Reached only when the argument is absent, so an explicit 0 stays 0.
        settings.fourOpChannelCount = automaticFourOpCount(statistics, settings.cardCount, settings.testerMode);
    }

    // A four-op channel takes the room of two: one card with 2 of them leaves 18 - 4 = 14 dual-op
    // channels.
    printOutput(console,
                "Simulating %u OPL3 cards for a total of %u operators.\n"
                "Setting up the operators as %u four-op channels, %u dual-op channels.\n",
                settings.cardCount, settings.cardCount * 36, settings.fourOpChannelCount,
                settings.cardCount * 18 - 2 * settings.fourOpChannelCount);
    console.flushOutput();
    result.proceed = true;
    return result;
}
