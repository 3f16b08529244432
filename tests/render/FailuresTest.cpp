// Every way a run can go wrong: broken inputs among good ones, outputs that exist, bad command
// lines, a stop while files are being written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "render/RenderRig.h"

TEST(RenderFailures, ABrokenFileIsOneLineAndTheOthersAreRendered)
{
    ScratchFolder folder;
    const std::string good = folder.write("good.mid", releasedNoteSong());
    const std::string broken = folder.write("broken.mid", std::vector<uint8_t>{'M', 'T', 'h', 'd', 0, 0});
    const std::string other = folder.write("other.mid", heldNoteSong());
    const ProgramRun run = runRender({"--format=wav", good, broken, folder.file("missing.mid"), other});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("tonvex-render: " + broken + ": not a Standard MIDI File\n"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("tonvex-render: " + folder.file("missing.mid") + ": No such file or directory\n"),
              std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find("4 files: 2 rendered, 2 failed;"), std::string::npos) << run.errors;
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
    EXPECT_EQ(readWholeFile(folder.file("night.wav")), "keep");

    const ProgramRun forced = runRender({"--format=wav", "--force", song});
    EXPECT_EQ(forced.status, 0) << forced.errors;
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
    const ProgramRun run = runRender({"--format=wav", "--out=" + folder.file("out"), first, second});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("tonvex-render: " + second + ": its output " + folder.file("out/song.wav") +
                              " is also " + first + "'s\n"),
              std::string::npos)
        << run.errors;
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
    ASSERT_GE(fourOpBank, 0);
    const ProgramRun run = runRender({"--bank=" + std::to_string(fourOpBank), "--four-op=0", song});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find(std::string("tonvex-render: ") + song + ": " + tonvex_strerror(TONVEX_ESILENT)),
              std::string::npos);
}

// A signal while a long song is written: the finished file stays, the temporary file goes, and the
// program ends by the signal.
TEST(RenderFailures, AStopRemovesTheTemporaryFileAndKeepsFinishedOnes)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        ScratchFolder folder;
        const std::string shortSong = folder.write("a-short.mid", releasedNoteSong());
        const std::string longSong = folder.write("b-long.mid", heldNoteSong(600));
        const pid_t child = fork();
        if (child == 0) {
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            execl(TONVEX_RENDER, TONVEX_RENDER, "--jobs=2", "--format=wav", shortSong.c_str(), longSong.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        // Waits for the short song to be finished and the long one's temporary file to grow.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool writing = false;
        while (!writing && std::chrono::steady_clock::now() < deadline) {
            std::error_code error;
            for (const std::string& name : folder.names())
                if (name.rfind(".b-long.wav.part-", 0) == 0 && std::filesystem::file_size(folder.file(name), error) > 100000)
                    writing = std::filesystem::exists(folder.file("a-short.wav"));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(writing);
        kill(child, signal);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"a-short.mid", "a-short.wav", "b-long.mid"}));
    }
}
