// What a run shows: plain lines when standard error is not a terminal, the live display's lines,
// the summary.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "render/ProgressView.h"
#include "render/RenderRig.h"

TEST(RenderProgress, RedirectedErrorsGetOnePlainLinePerFileAndTheSummary)
{
    ScratchFolder folder;
    const std::string song = folder.write("held.mid", heldNoteSong(20));
    const ProgramRun run = runRender({"--format=wav", "--jobs=2", "--out=" + folder.file("out"), song});
    ASSERT_EQ(run.status, 0) << run.errors;
    // 20 seconds of song and ten of ring-out.
    const std::string expected = "rendered " + song + " -> " + folder.file("out/held.wav") + " (0:30 of audio)\n";
    // An assertion, not an expectation: if the output were shorter than the expected line, the
    // substr below would throw for a start past the end.
    ASSERT_EQ(run.errors.substr(0, expected.size()), expected);
    const std::string summary = run.errors.substr(expected.size());
    // Elapsed time and speed differ from run to run, so only the text around them is compared;
    // rfind from position 0 tests for a prefix.
    EXPECT_EQ(summary.rfind("1 file: 1 rendered, 0 failed; 0:30 of audio in ", 0), 0u) << summary;
    EXPECT_NE(summary.find("x real time)\n"), std::string::npos) << summary;
    EXPECT_EQ(summary.find('\033'), std::string::npos);
    EXPECT_EQ(run.output, "");
}

TEST(RenderProgress, BesideTheInputTheLineNamesTheFilesAsGiven)
{
    ScratchFolder folder;
    folder.write("night.mid", releasedNoteSong());
    const std::string program = TONVEX_RENDER;
    // The shell changes folder so that a bare name can be given, and 2>&1 is needed because popen
    // hands back standard output alone.
    const std::string command = "cd " + folder.path.string() + " && " + program + " --format=wav night.mid 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[256] = {};
    ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);
    pclose(pipe);
    // The note lasts 48 ticks of 96 a second, half a second; the rest is ring-out.
    EXPECT_STREQ(line, "rendered night.mid -> night.wav (0:03 of audio)\n");
}

TEST(RenderProgress, TheLiveDisplayHasALinePerJobAndATotalCutToTheWidth)
{
    ProgressSnapshot snapshot;
    // Seconds done, then seconds in all: 62 of 155 is 40%.
    snapshot.running.push_back({"first.mid", 62.0, 155.0});
    // A line break in a name would add a row that the redraw does not count, so it is shown as a
    // question mark. A total of zero reads as still measuring.
    snapshot.running.push_back({"second\n.mid", 0.0, 0.0});
    snapshot.filesDone = 3;
    snapshot.filesTotal = 12;
    snapshot.audioSecondsRendered = 845.5;
    snapshot.secondsLeft = 83.0;
    EXPECT_EQ(progressLines(snapshot, 80), (std::vector<std::string>{
                                               "  first.mid  1:02 / 2:35  40%",
                                               "  second?.mid  measuring",
                                               "3/12 files, 14:05 of audio, 1:23 left",
                                           }));
    // The twelfth character of the total is a space, so the expected text ends at the comma.
    EXPECT_EQ(progressLines(snapshot, 12)[2], "3/12 files,");
    snapshot.secondsLeft = -1.0;
    EXPECT_EQ(progressLines(snapshot, 80)[2], "3/12 files, 14:05 of audio, time left unknown");
}

TEST(RenderProgress, TheDisplayIsRedrawnOverItself)
{
    // With no lines drawn before there is no move up: terminals commonly take a count of 0 as 1,
    // which would erase the row above.
    EXPECT_EQ(redrawProgress(0, {}, {"a", "b"}), "\r\033[Ja\nb\n");
    // Two old lines mean two rows up, since each line ends with a line break. The finished line is
    // printed first and stays, with the new display below it.
    EXPECT_EQ(redrawProgress(2, {"rendered x"}, {"c"}), "\033[2A\r\033[Jrendered x\nc\n");
}

TEST(RenderProgress, DurationsSummaryAndTimeLeft)
{
    EXPECT_EQ(formatDuration(0.0), "0:00");
    // Fractions of a second are dropped, not rounded.
    EXPECT_EQ(formatDuration(155.9), "2:35");
    EXPECT_EQ(formatDuration(3723.0), "1:02:03");
    EXPECT_EQ(renderedLine("song.mid", "song.flac", 155.0), "rendered song.mid -> song.flac (2:35 of audio)");
    RunSummary summary;
    summary.rendered = 11;
    summary.failed = 1;
    summary.audioSeconds = 2483.0;
    summary.wallSeconds = 62.0;
    // The file count is the sum 11 + 1, and the speed is 2483 / 62, about 40.05.
    EXPECT_EQ(summaryLine(summary), "12 files: 11 rendered, 1 failed; 41:23 of audio in 62.0 s (40.0x real time)");
    summary.notRendered = 3;
    EXPECT_EQ(summaryLine(summary), "15 files: 11 rendered, 1 failed, 3 stopped; 41:23 of audio in 62.0 s (40.0x real time)");
    // 100 of 400 in 10 seconds leaves 300 at 10 a second.
    EXPECT_DOUBLE_EQ(estimateSecondsLeft(100.0, 400.0, 10.0), 30.0);
    // With nothing done there is no speed to go by; the negative result is what progressLines
    // shows as unknown.
    EXPECT_LT(estimateSecondsLeft(0.0, 400.0, 10.0), 0.0);
}

// On a terminal the display is drawn and redrawn in place, and cleared for the summary.
TEST(RenderProgress, OnATerminalTheDisplayIsRedrawnInPlace)
{
    ScratchFolder folder;
    // Long enough that its render outlasts several redraws on a fast machine.
    const std::string first = folder.write("first.mid", heldNoteSong(200));
    const std::string second = folder.write("second.mid", releasedNoteSong());
    int terminal = -1;
    // The child gets the new terminal as its standard streams, which is what turns the live
    // display on.
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl(TONVEX_RENDER, TONVEX_RENDER, "--jobs=1", "--format=wav", first.c_str(), second.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string shown;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(terminal, buffer, sizeof buffer);
        if (got <= 0)
            break;  // the program has ended and closed the terminal's other side
        shown.append(buffer, static_cast<size_t>(got));
    }
    close(terminal);
    int status = 0;
    // Waiting comes after the reading loop: a child blocked on a full terminal would never end.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // A terminal by default turns each line break into a carriage return and a line break, so the
    // texts searched for here contain none.
    EXPECT_NE(shown.find("\r\033[J  first.mid  "), std::string::npos);
    EXPECT_NE(shown.find("0/2 files, "), std::string::npos);
    EXPECT_NE(shown.find("\033[2A\r\033[J"), std::string::npos);  // a job line and the total, redrawn
    EXPECT_NE(shown.find("rendered " + first + " -> " + folder.file("first.wav") + " (3:30 of audio)"), std::string::npos);
    EXPECT_NE(shown.find("rendered " + second + " -> "), std::string::npos);
    // The display is cleared for the summary (after the last file's line when it came then) and
    // not drawn again.
    const size_t cleared = shown.rfind("\r\033[J");
    ASSERT_NE(cleared, std::string::npos);
    // The clearing sequence is four bytes long.
    const std::string last = shown.substr(cleared + 4);
    EXPECT_NE(last.find("2 files: 2 rendered, 0 failed; "), std::string::npos) << last;
    // Two leading spaces mark a job line; in the finished line the name follows a slash, so it
    // does not match.
    EXPECT_EQ(last.find("  second.mid"), std::string::npos) << last;
}
