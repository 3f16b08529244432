/*
 * Runs the whole program start with given arguments on a simulated machine and console, and
 * compares the exit status and the text it produced. Valid command lines name a file that does not
 * exist, so a run goes through argument parsing, bank selection and channel setup and then stops
 * at the loader with status 2. Usage and argument errors end with status 0, which lets the tests
 * tell how far a run got. The number parser is tested on its own at the end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/Startup.h"
#include "driver/Tonvex.h"
#include "tonvex/tonvex.h"
#include "support/RecordingConsole.h"
#include "support/RecordingMachine.h"

namespace {

// The text is kept in three parts so that a test can check that a message went to the right place:
// ordinary output, errors, and the display with its cursor and colour marks.
struct RunResult {
    int status;
    std::string output;
    std::string errors;
    std::string display;
};

// Each call builds its own machine and console, so no text or state passes from one run to the
// next. The argument list leaves out the program name, which is put in front here because the
// program expects it as the first argument.
RunResult run(std::vector<const char*> arguments)
{
    RecordingMachine machine;
    RecordingConsole console;
    Keyboard keyboard{[] { return false; }, [] { return uint8_t{0}; }};
    Platform platform{machine.machine, console.console, keyboard, {}};
    // Limits playing to a hundredth of a second, in case a run gets as far as the playback loop.
    platform.controls.stopAfterSeconds = 0.01;
    arguments.insert(arguments.begin(), "tonvex");
    const int status = runTonvex(static_cast<int>(arguments.size()), arguments.data(), platform);
    return {status, console.output, console.errors, console.display};
}

// The version line says the library's version: the one version of the project.
const std::string Banner = std::string("TONVEX_A: MIDI player for OPL3 hardware\ntonvex version ") + TONVEX_VERSION + "\n";

// Builds the usage text from the same bank table the program has, so a changed bank name does not
// break the comparison. The caller checks two bank lines literally as well, which covers the
// table's content and its layout.
std::string expectedUsage()
{
    std::string text = Banner;
    text += "Usage: tonvex <midifilename> [ <banknumber> [ <numcards> [ <numfourops>] ] ]\n"
            "       tonvex <midifilename> -1   To enter instrument tester\n";
    for (uint32_t bank = 0; bank < BankCount; ++bank) {
        char line[200];
        // The label fills ten columns and only the first bank carries it; the others get ten
        // blanks, so the numbers line up. Bank 5 therefore starts with eleven spaces, ten for the
        // label and one from the two-digit number.
        std::snprintf(line, sizeof line, "%10s%2u = %s\n", bank == 0 ? "Banks:" : "", bank, bankNames[bank]);
        text += line;
    }
    text += "     Use banks 1-4 to play Descent \"q\" soundtracks.\n"
            "     Look up the relevant bank number from descent.sng.\n"
            "\n"
            "     The fourth parameter can be used to specify the number\n"
            "     of four-op channels to use. Each four-op channel eats\n"
            "     the room of two regular channels. Use as many as required.\n"
            "     The Doom & Hexen sets require one or two, while\n"
            "     Miles four-op set requires the maximum of numcards*6.\n"
            "\n";
    return text;
}

TEST(Startup, NoArgumentsPrintsBannerUsageBanksAndHelp)
{
    const RunResult result = run({});
    // Asking for nothing counts as a request for help: status 0, with the text on ordinary output
    // and nothing among the errors.
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, expectedUsage());
    EXPECT_EQ(result.errors, "");
    EXPECT_NE(result.output.find("    Banks: 0 = AIL (Star Control 3"), std::string::npos);
    EXPECT_NE(result.output.find("           5 = DMX (Doom           :: partially 4op)\n"), std::string::npos);
    // The start-up line of the display comes first, in bright white; title white, banner line cyan.
    EXPECT_EQ(result.display.rfind("\r{at 0,0}{a15}Hit Ctrl-C to quit\r", 0), 0u);
    EXPECT_NE(result.display.find("{a3}"), std::string::npos);
    EXPECT_NE(result.display.find("{a7}"), std::string::npos);
}

TEST(Startup, ArgumentErrorsEndWithStatusZeroBeforeTheFileIsOpened)
{
    struct Case {
        std::vector<const char*> arguments;
        std::string error;
        std::string lastOutputLine;
    };
    // Banks 52 and -2 lie just outside what is accepted, as -1 selects the tester. The
    // eleven-digit number must be refused too and not wrap round into a valid bank. From the
    // fourth case on the bank is good, so its statistics are already printed when the card or
    // four-op count is refused.
    const std::vector<Case> cases = {
        {{"missing.mid", "52"}, "bank number may only be 0..51.\n", ""},
        {{"missing.mid", "-2"}, "bank number may only be 0..51.\n", ""},
        {{"missing.mid", "99999999999"}, "bank number may only be 0..51.\n", ""},
        {{"missing.mid", "0", "2"}, "number of cards may only be 1..1.\n", "This bank has"},
        {{"missing.mid", "0", "0"}, "number of cards may only be 1..1.\n", "This bank has"},
        {{"missing.mid", "0", "1", "7"},
         "number of four-op channels may only be 0..6 when 1 OPL3 cards are used.\n", "This bank has"},
        {{"missing.mid", "0", "1", "-1"},
         "number of four-op channels may only be 0..6 when 1 OPL3 cards are used.\n", "This bank has"},
    };
    for (const Case& c : cases) {
        const RunResult result = run(c.arguments);
        // A missing file would give status 2, so 0 shows that the run ended before the loader
        // tried to open it.
        EXPECT_EQ(result.status, 0) << c.error;
        EXPECT_EQ(result.errors, c.error);
        // The card summary is printed once all the numbers have been accepted, so it must be
        // absent in each case.
        EXPECT_EQ(result.output.find("Simulating"), std::string::npos);
        if (!c.lastOutputLine.empty()) {
            EXPECT_NE(result.output.find(c.lastOutputLine), std::string::npos);
        }
    }
}

TEST(Startup, ValidArgumentsReachTheLoaderWhichReportsTheMissingFile)
{
    // The bank "x" has no digits and is read as 0, so it is accepted and not reported as an error.
    const RunResult result = run({"/nonexistent/song.mid", "x"});
    EXPECT_EQ(result.status, 2);
    // Skips the banner by its length and compares all that follows, so an extra or reordered line
    // fails too. 18 dual-op channels of two operators each account for the 36 operators.
    EXPECT_EQ(result.output.substr(Banner.size()),
              "FM instrument bank 0 selected.\n"
              "This bank has 0/128 four-op melodic instruments and 0/53 percussive ones.\n"
              "Simulating 1 OPL3 cards for a total of 36 operators.\n"
              "Setting up the operators as 0 four-op channels, 18 dual-op channels.\n");
    EXPECT_EQ(result.errors, "/nonexistent/song.mid: No such file or directory\n");
}

TEST(Startup, TesterModeReportsBankZeroWithTwoFourOpChannels)
{
    // The tester still takes a file name and tries to load it, hence status 2. Two four-op
    // channels take the room of four ordinary ones: 18 - 2 * 2 = 14 remain.
    const RunResult result = run({"/nonexistent/song.mid", "-1"});
    EXPECT_NE(result.output.find("FM instrument bank 0 selected.\n"), std::string::npos);
    EXPECT_NE(result.output.find("Simulating 1 OPL3 cards for a total of 36 operators.\n"
                                 "Setting up the operators as 2 four-op channels, 14 dual-op channels.\n"),
              std::string::npos);
    EXPECT_EQ(result.status, 2);
}

TEST(Startup, BankStatisticsAndAutomaticFourOpChoice)
{
    struct Case {
        const char* bank;
        const char* statistics;
        const char* fourOps;
    };
    // No four-op count is given, so the program picks one from the bank. The number of four-op
    // instruments alone does not decide it: bank 21 has 4 of 5 and gets 6 channels, while bank 5
    // has 29 of 128 and gets 1. The dual-op count follows as 18 less twice the four-op count, so 6
    // leaves 6 and 1 leaves 16.
    const Case cases[] = {
        {"8", "128/128 four-op melodic instruments and 51/53", "6 four-op channels, 6 dual-op"},
        {"5", "29/128 four-op melodic instruments and 1/47", "1 four-op channels, 16 dual-op"},
        {"21", "4/5 four-op melodic instruments and 0/0", "6 four-op channels, 6 dual-op"},
        {"0", "0/128 four-op melodic instruments and 0/53", "0 four-op channels, 18 dual-op"},
    };
    for (const Case& c : cases) {
        const RunResult result = run({"/nonexistent/song.mid", c.bank});
        // The statistics are joined with the words on both sides, so a count with an extra digit
        // in front cannot match by accident.
        EXPECT_NE(result.output.find(std::string("This bank has ") + c.statistics + " percussive ones.\n"),
                  std::string::npos)
            << c.bank << result.output;
        EXPECT_NE(result.output.find(c.fourOps), std::string::npos) << c.bank;
    }
}

TEST(Startup, ParseNumberFollowsAtoiWithoutOverflow)
{
    struct Case {
        const char* text;
        int32_t value;
    };
    // Leading blanks and a sign are accepted and reading stops at the first other character, so
    // "3.9" gives 3 and text without digits gives 0. Values beyond 32 bits stop at the nearest
    // limit, where atoi promises nothing. The lowest value is written as a subtraction because
    // 2147483648 does not fit an int.
    for (Case c : {Case{"12", 12}, Case{"  -1", -1}, Case{"+7x", 7}, Case{"abc", 0}, Case{"", 0},
                   Case{"3.9", 3}, Case{"99999999999", 2147483647}, Case{"-99999999999", -2147483647 - 1}})
        EXPECT_EQ(parseNumber(c.text), c.value) << c.text;
}

} // namespace
