// Every way a run can go wrong: broken inputs among good ones, outputs that exist, bad command
// lines, a stop while files are being written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "exits/PlayerInTerminal.h"
#include "render/RenderRig.h"

// Runs the built tonvex-render as a separate process on songs in a scratch folder and judges it by
// its exit status, its error lines and the exact list of files left behind. Status 1 means that
// some input failed while the run went on, 2 that the command line was refused. The tests at the
// end need a program caught in the middle of its work: startLongRender forks it and returns once a
// temporary file has grown, and the test then sends a signal and looks at the folder. Error logs
// go to a second scratch folder so that they stay out of that list.
TEST(RenderFailures, ABrokenFileIsOneLineAndTheOthersAreRendered)
{
    ScratchFolder folder;
    const std::string good = folder.write("good.mid", releasedNoteSong());
    // These six bytes start like a MIDI header but stop inside its length field, so the file can
    // be read and yet not parsed. The missing file fails one step earlier, when it is opened.
    const std::string broken = folder.write("broken.mid", std::vector<uint8_t>{'M', 'T', 'h', 'd', 0, 0});
    const std::string other = folder.write("other.mid", heldNoteSong());
    const ProgramRun run = runRender({"--format=wav", good, broken, folder.file("missing.mid"), other});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("tonvex-render: " + broken + ": not a Standard MIDI File\n"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("tonvex-render: " + folder.file("missing.mid") + ": No such file or directory\n"),
              std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find("4 files: 2 rendered, 2 failed;"), std::string::npos) << run.errors;
    // The whole list is compared, so a broken.wav or a leftover temporary file would fail the test
    // too.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"broken.mid", "good.mid", "good.wav", "other.mid", "other.wav"}));
}

TEST(RenderFailures, AnExistingOutputIsLeftAloneWithoutForce)
{
    ScratchFolder folder;
    const std::string song = folder.write("night.mid", releasedNoteSong());
    folder.write("night.wav", std::string("keep"));
    const ProgramRun refused = runRender({"--format=wav", song});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.errors.find("tonvex-render: " + song + ": " + folder.file("night.wav") +
                                  " exists (--force overwrites it)\n"),
              std::string::npos)
        << refused.errors;
    // The old content is four plain letters, so a write of even a few bytes would show here.
    EXPECT_EQ(readWholeFile(folder.file("night.wav")), "keep");

    const ProgramRun forced = runRender({"--format=wav", "--force", song});
    EXPECT_EQ(forced.status, 0) << forced.errors;
    // Those four letters cannot be opened as audio, so a successful open proves that the file was
    // replaced.
    EXPECT_TRUE(decodeAudio(folder.file("night.wav")).opened);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"night.mid", "night.wav"}));
}

TEST(RenderFailures, TwoInputsWithOneOutputRenderOnlyTheFirst)
{
    ScratchFolder folder;
    std::filesystem::create_directory(folder.file("a"));
    std::filesystem::create_directory(folder.file("b"));
    const std::string first = folder.write("a/song.mid", releasedNoteSong());
    const std::string second = folder.write("b/song.mid", heldNoteSong());
    // The folders a and b are dropped under --out, so both inputs map to out/song.wav.
    const ProgramRun run = runRender({"--format=wav", "--out=" + folder.file("out"), first, second});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("tonvex-render: " + second + ": its output " + folder.file("out/song.wav") +
                              " is also " + first + "'s\n"),
              std::string::npos)
        << run.errors;
    // Only releasedNoteSong writes a track name, so the title tells which of the two songs is in
    // the file.
    EXPECT_EQ(decodeAudio(folder.file("out/song.wav")).title, "Night Theme");
}

TEST(RenderFailures, ABadCommandLineIsStatusTwoAndRendersNothing)
{
    ScratchFolder folder;
    const std::string song = folder.write("night.mid", releasedNoteSong());
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--format=aiff", song},
        {"--bank=52", song},
        {"--bank=-1", song},
        {"--four-op=7", song},
        {"--emulator=exact", song},
        {"--emulator=nuked-ref", song},
        {"--emulator=", song},
        {"--rate=7999", song},
        {"--rate=44100x", song},
        {"--format=opus", "--rate=44100", song},
        {"--jobs=0", song},
        {"--loops=-1", song},
        {"--fade=-1", song},
        {"--fade=nan", song},
        {"--out=", song},
        {"--force=yes", song},
        {"--colour", song},
        {"--resume", "--force", song},
        {"--resume=yes", song},
        {"--shard=3/3", song},
        {"--shard=1", song},
        {"--shard=", song},
        {"--from=", song},
        {"--report=", song},
    };
    for (const std::vector<std::string>& arguments : cases) {
        const ProgramRun run = runRender(arguments);
        EXPECT_EQ(run.status, 2) << (arguments.empty() ? "" : arguments[0]);
        EXPECT_EQ(run.errors.rfind("tonvex-render: ", 0), 0u) << run.errors;
        EXPECT_NE(run.errors.find("usage: tonvex-render"), std::string::npos);
    }
    EXPECT_EQ(folder.names(), std::vector<std::string>{"night.mid"});
}

TEST(RenderFailures, AFourOpBankOnNoFourOpChannelsFailsEachFile)
{
    ScratchFolder folder;
    const std::string song = folder.write("night.mid", releasedNoteSong());
    int fourOpBank = -1;
    // Looks for the first bank that the library refuses to play with no four-op channels, so the
    // test doesn't depend on bank numbers.
    for (int bank = 0; bank < tonvex_bank_count() && fourOpBank < 0; ++bank) {
        tonvex_settings settings;
        tonvex_default_settings(&settings);
        settings.bank = bank;
        settings.four_op_channels = 0;
        tonvex_player* player = nullptr;
        if (tonvex_open_file(song.c_str(), &settings, &player) == TONVEX_ESILENT)
            fourOpBank = bank;
        tonvex_close(player);
    }
    // Without this stop a failed search would pass --bank=-1, which is refused with status 2 and
    // would hide the real cause.
    ASSERT_GE(fourOpBank, 0);
    const ProgramRun run = runRender({"--bank=" + std::to_string(fourOpBank), "--four-op=0", song});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find(std::string("tonvex-render: ") + song + ": " + tonvex_strerror(TONVEX_ESILENT)),
              std::string::npos);
}

namespace {

const std::vector<std::string> LongRenderLeft{"a-short.mid", "a-short.wav", "b-long.mid"};

// The songs of a long render: a short one, then one of ten minutes.
void writeLongRenderSongs(const ScratchFolder& folder)
{
    folder.write("a-short.mid", releasedNoteSong());
    folder.write("b-long.mid", heldNoteSong(600));
}

// Whether the long song's temporary file has grown, and (when asked) the short song is done.
bool longSongUnderWay(const ScratchFolder& folder, bool shortFirst)
{
    std::error_code error;
    for (const std::string& name : folder.names())
        if (name.rfind(".b-long.wav.part-", 0) == 0 && std::filesystem::file_size(folder.file(name), error) > 100000 &&
            (!shortFirst || std::filesystem::exists(folder.file("a-short.wav"))))
            return true;
    return false;
}

// Starts tonvex-render on the long render's songs (standard error to `errors`, the others to
// /dev/null; in a process group of its own when asked) and waits until the long song is under
// way, and with more than one job the short song is done. Returns its pid, or -1 when it never
// got there.
pid_t startLongRender(const ScratchFolder& folder, const std::string& jobs, const std::string& errors, bool ownGroup)
{
    const bool shortFirst = jobs != "--jobs=1";
    writeLongRenderSongs(folder);
    const std::string shortSong = folder.file("a-short.mid");
    const std::string longSong = folder.file("b-long.mid");
    const pid_t child = fork();
    if (child == 0) {
        if (ownGroup)
            setpgid(0, 0);
        const int null = open("/dev/null", O_RDWR);
        const int log = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(null, 0);
        dup2(null, 1);
        dup2(log, 2);
        execl(TONVEX_RENDER, TONVEX_RENDER, jobs.c_str(), "--format=wav", shortSong.c_str(), longSong.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (longSongUnderWay(folder, shortFirst))
            return child;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1;
}

// The processes whose parent is `parent`, from /proc.
std::vector<pid_t> childrenOf(pid_t parent)
{
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only the entries of /proc named with digits alone are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = readWholeFile(entry.path().string() + "/stat");
        // The process name stands in parentheses and may itself hold spaces or a closing one. In
        // "812 (a) b) S 800" the search from the end finds the right place, and the scan then
        // reads S and 800.
        const size_t afterName = stat.rfind(')');
        if (afterName == std::string::npos)
            continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(stat.c_str() + afterName + 1, " %c %d", &state, &ppid) == 2 && ppid == parent)
            children.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return children;
}

} // namespace

// A signal while a long song is written, to the program alone or to its whole process group (as
// Ctrl-C on a terminal sends it, or a shell that hangs up its jobs): the finished file stays, the
// temporary file goes, and the program ends by the signal.
TEST(RenderFailures, AStopRemovesTheTemporaryFileAndKeepsFinishedOnes)
{
    struct Case {
        int signal;
        bool toGroup;
    };
    for (const Case c : {Case{SIGTERM, false}, Case{SIGINT, false}, Case{SIGINT, true}, Case{SIGTERM, true},
                         Case{SIGHUP, false}, Case{SIGHUP, true}}) {
        ScratchFolder folder;
        ScratchFolder logs;
        const pid_t child = startLongRender(folder, "--jobs=2", logs.file("errors"), c.toGroup);
        ASSERT_GT(child, 0);
        kill(c.toGroup ? -child : child, c.signal);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(c.signal);
        EXPECT_EQ(WTERMSIG(status), c.signal);
        EXPECT_EQ(folder.names(), LongRenderLeft) << strsignal(c.signal);
    }
}

// The terminal window that the run was started from is closed: its shell is hung up and, as it
// ends, the kernel hangs up the program and its workers together. The temporary files go.
TEST(RenderFailures, ClosingTheTerminalRemovesTheTemporaryFiles)
{
    ScratchFolder folder;
    writeLongRenderSongs(folder);
    PlayerInTerminal shell;
    shell.programName = "/bin/sh";
    // The program is not the shell's last command, so that the shell does not become it.
    ASSERT_TRUE(shell.start({"-c", "\"$0\" \"$@\"; exit $?", TONVEX_RENDER, "--jobs=2", "--format=wav",
                             folder.file("a-short.mid"), folder.file("b-long.mid")}));
    const auto started = std::chrono::steady_clock::now();
    while (!longSongUnderWay(folder, true) && std::chrono::steady_clock::now() < started + std::chrono::seconds(60))
        shell.readSome(2);  // the live display is read, so that it never waits on a full terminal
    ASSERT_TRUE(longSongUnderWay(folder, true)) << shell.transcript;
    EXPECT_NE(shell.transcript.find("/2 files, "), std::string::npos) << "no live display: " << shell.transcript;

    shell.closeMaster();
    ASSERT_NE(shell.waitForExit(std::chrono::seconds(30)), -1) << "the shell outlived its terminal";
    const auto hungUp = std::chrono::steady_clock::now();
    while (folder.names() != LongRenderLeft && std::chrono::steady_clock::now() < hungUp + std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(folder.names(), LongRenderLeft);
}

// A job's process killed in the middle: its file fails with a line that says so, its temporary
// file goes, and the file left (the long song is rendered first) is rendered all the same.
TEST(RenderFailures, AWorkerProcessThatIsKilledFailsItsFileAlone)
{
    ScratchFolder folder;
    ScratchFolder logs;
    const pid_t child = startLongRender(folder, "--jobs=1", logs.file("errors"), false);
    ASSERT_GT(child, 0);
    const std::vector<pid_t> workers = childrenOf(child);
    ASSERT_EQ(workers.size(), 1u);
    kill(workers[0], SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string errors = readWholeFile(logs.file("errors"));
    EXPECT_NE(errors.find("tonvex-render: " + folder.file("b-long.mid") + ": its worker process was ended by signal 9 (Killed)\n"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("2 files: 1 rendered, 1 failed;"), std::string::npos) << errors;
    EXPECT_EQ(folder.names(), LongRenderLeft);
}

// The program killed outright: its workers stop and remove their temporary files.
TEST(RenderFailures, WorkersOfAKilledProgramRemoveTheirTemporaryFiles)
{
    ScratchFolder folder;
    ScratchFolder logs;
    const pid_t child = startLongRender(folder, "--jobs=2", logs.file("errors"), false);
    ASSERT_GT(child, 0);
    ASSERT_FALSE(childrenOf(child).empty());
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (folder.names() != LongRenderLeft && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(folder.names(), LongRenderLeft);
}
