#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

#include "platform/desktop/capture/EmergencyCleanup.h"
#include "tests/exits/PlayerInTerminal.h"
#include "tests/exits/TranscriptCursor.h"
#include "tests/exits/WavFileCheck.h"
#include "tests/support/RunProgram.h"

namespace {

using namespace std::chrono_literals;

const std::string Demo = std::string(TONVEX_SOURCE_DIR) + "/examples/tonvex-demo.mid";
constexpr uint32_t WavRateHz = 44100;
constexpr char HideCursor[] = "\x1b[?25l";
constexpr char ShowCursor[] = "\x1b[?25h";
constexpr char ResetColours[] = "\x1b[0m";
// As the terminal shows it: output processing turns each "\n" into "\r\n".
constexpr char TsrMessage[] = "Going TSR. Type 'EXIT' to return to TONVEX_A.\r\n\r\n";

// Long enough for a sanitizer build to start; a run that needs more has hung.
constexpr auto StartLimit = 20s;
constexpr auto ExitLimit = 10s;
// Playing time before the exit, so that the WAV file has sound and the loop is well under way.
constexpr auto PlayingTime = 700ms;

struct TemporaryDirectory {
    std::string path;
    TemporaryDirectory()
    {
        char name[] = "/tmp/tonvex-exits-XXXXXX";
        if (mkdtemp(name))
            path = name;
    }
    ~TemporaryDirectory()
    {
        if (!path.empty())
            std::system(("rm -rf '" + path + "'").c_str());
    }
};

std::string describeStatus(int status)
{
    if (WIFEXITED(status))
        return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status));
    return "wait status " + std::to_string(status);
}

std::string describeMode(const termios& mode)
{
    char text[160];
    std::snprintf(text, sizeof text, "iflag %#x oflag %#x cflag %#x lflag %#x VMIN %u VTIME %u",
                  static_cast<unsigned>(mode.c_iflag), static_cast<unsigned>(mode.c_oflag),
                  static_cast<unsigned>(mode.c_cflag), static_cast<unsigned>(mode.c_lflag),
                  static_cast<unsigned>(mode.c_cc[VMIN]), static_cast<unsigned>(mode.c_cc[VTIME]));
    return text;
}

// The last "ESC [ params m" of the transcript, or empty when there is none.
std::string lastColourSequence(const std::string& transcript)
{
    std::string last;
    for (size_t at = transcript.find("\x1b["); at != std::string::npos; at = transcript.find("\x1b[", at + 1)) {
        size_t end = at + 2;
        while (end < transcript.size() && (std::isdigit(static_cast<unsigned char>(transcript[end])) || transcript[end] == ';'))
            ++end;
        if (end < transcript.size() && transcript[end] == 'm')
            last = transcript.substr(at, end + 1 - at);
    }
    return last;
}

std::string tail(const std::string& transcript)
{
    return transcript.size() > 400 ? transcript.substr(transcript.size() - 400) : transcript;
}

// Starts the player on the demo song, writing a WAV file, and lets it play for a moment.
void startPlaying(PlayerInTerminal& player, const std::string& wavPath)
{
    ASSERT_TRUE(player.start({"--opl=emu", "--wav=" + wavPath, Demo}));
    // The live display hides the cursor while it draws: from then on the loop is running.
    ASSERT_TRUE(player.readUntil(HideCursor, StartLimit)) << "no display: " << tail(player.transcript);
    player.readFor(PlayingTime);
}

struct ExitWay {
    const char* name;
    std::string keys;  // typed on the terminal, or
    int signalNumber;  // sent to the program
    bool goesTsr;
};

const ExitWay ExitWays[] = {
    {"KeyQ", "q", 0, false},
    {"KeyEscape", "\x1b", 0, false},
    {"CtrlC", "\x03", 0, false},
    {"KeyB", "b", 0, true},
    {"Sigterm", "", SIGTERM, false},
    {"Sighup", "", SIGHUP, false},
    {"Sigint", "", SIGINT, false},
};

void PrintTo(const ExitWay& way, std::ostream* out)
{
    *out << way.name;
}

struct ExitWaysTest : testing::TestWithParam<ExitWay> {};

TEST_P(ExitWaysTest, TerminalComesBackAsItWasAndTheWavFileIsValid)
{
    const ExitWay& way = GetParam();
    TemporaryDirectory directory;
    ASSERT_FALSE(directory.path.empty());
    const std::string wavPath = directory.path + "/song.wav";
    PlayerInTerminal player;
    startPlaying(player, wavPath);
    if (HasFatalFailure())
        return;

    if (way.signalNumber != 0)
        kill(player.child, way.signalNumber);
    else
        player.send(way.keys);
    const int status = player.waitForExit(ExitLimit);
    ASSERT_NE(status, -1) << "still playing after the exit: " << tail(player.transcript);

    // A key is a normal quit; a signal is handled (clean-up) and then re-raised, so the shell
    // sees the conventional death by that signal (128 + n in $?).
    if (way.signalNumber != 0)
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == way.signalNumber) << describeStatus(status);
    else
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describeStatus(status);

    const termios after = player.currentMode();
    EXPECT_TRUE(sameMode(after, player.startMode))
        << "before: " << describeMode(player.startMode) << "\nafter:  " << describeMode(after);

    const std::string& transcript = player.transcript;
    const size_t lastHide = transcript.rfind(HideCursor);
    EXPECT_TRUE(lastHide == std::string::npos || transcript.find(ShowCursor, lastHide) != std::string::npos)
        << "cursor left hidden: " << tail(transcript);
    const std::string lastColour = lastColourSequence(transcript);
    EXPECT_NE(lastColour, "") << "the display showed no colour, so the check below proves nothing";
    EXPECT_EQ(lastColour, ResetColours) << "colours left set: " << tail(transcript);

    const size_t message = transcript.find(TsrMessage);
    if (way.goesTsr) {
        EXPECT_NE(message, std::string::npos) << tail(transcript);
        EXPECT_EQ(transcript.find(TsrMessage, message + 1), std::string::npos) << "printed twice";
    } else {
        EXPECT_EQ(transcript.find("Going TSR"), std::string::npos);
    }

    // The shell's prompt must not land on the display: the program ends on a line of its own.
    if (way.signalNumber == 0) {
        const TranscriptCursor cursor(transcript);
        EXPECT_TRUE(cursor.onFreshLineBelowAllText())
            << "cursor at row " << cursor.row << " column " << cursor.column << ", text down to row "
            << cursor.lowestTextRow << ": " << tail(transcript);
    }

    EXPECT_EQ(wavFault(readWholeFile(wavPath), WavRateHz), "");
}

INSTANTIATE_TEST_SUITE_P(EveryWayOut, ExitWaysTest, testing::ValuesIn(ExitWays),
                         [](const testing::TestParamInfo<ExitWay>& info) { return std::string(info.param.name); });

// The user closes the terminal window: the terminal is gone, so only the end and the file count.
TEST(ExitByHangUp, ClosingTheTerminalEndsThePlayerWithAValidWavFile)
{
    TemporaryDirectory directory;
    ASSERT_FALSE(directory.path.empty());
    const std::string wavPath = directory.path + "/song.wav";
    PlayerInTerminal player;
    startPlaying(player, wavPath);
    if (HasFatalFailure())
        return;

    player.closeMaster();
    const int status = player.waitForExit(ExitLimit);
    ASSERT_NE(status, -1) << "still playing on a terminal that is gone";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << describeStatus(status);
    EXPECT_EQ(wavFault(readWholeFile(wavPath), WavRateHz), "");
}

// A second signal while the first one's clean-up runs (a hang-up followed by the shell's
// SIGTERM, say) must not end the program with the terminal half given back.
int cleanupLogFd = -1;

void logText(const char* text)
{
    if (write(cleanupLogFd, text, std::strlen(text)) < 0)
        return;
}

void finishFile(void*)
{
    logText("file finished;");
}

void giveTerminalBack(void*)
{
    logText("terminal restore begun;");
    raise(SIGTERM);
    logText("terminal restored;");
}

TEST(ExitBySecondSignal, TheFirstCleanUpStillCompletes)
{
    Pipe log;
    ASSERT_GE(log.readEnd, 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        cleanupLogFd = log.writeEnd;
        installEmergencySignalHandlers();
        registerEmergencyAction(finishFile, nullptr);
        registerEmergencyAction(giveTerminalBack, nullptr);
        raise(SIGHUP);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && (WTERMSIG(status) == SIGHUP || WTERMSIG(status) == SIGTERM))
        << describeStatus(status);
    EXPECT_EQ(collectWritten(log), "terminal restore begun;terminal restored;file finished;");
}

} // namespace
