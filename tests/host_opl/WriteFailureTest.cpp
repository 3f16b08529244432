// Outputs whose writes fail part-way (a file size limit, as on a disk that fills) when a fatal signal comes: before
// it, or in the emergency actions themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CaptureReaders.h"
#include "HostOplTestSupport.h"
#include "platform/desktop/capture/EmergencyCleanup.h"
#include "platform/desktop/capture/WavWriter.h"

namespace {

struct WriteFailureTest : ::testing::Test {
    ScratchDirectory scratch;
    const std::string wavPath = scratch.file("song.wav");
    const std::string logPath = scratch.file("song.log");
    const std::string droPath = scratch.file("song.dro");
    const std::string vgmPath = scratch.file("song.vgm");
    const std::string errorsPath = scratch.file("errors.txt");

    // Opens the outputs of `options` in a child whose files may not grow past `limitBytes` (SIGXFSZ ignored, so
    // that a write past it fails with EFBIG), with standard error into errorsPath; runs play(opl, now) on the
    // loop's clock `now`, then raises SIGTERM. Gives the child's wait status.
    template <typename Play>
    int playInLimitedChild(rlim_t limitBytes, const HostOptions& options, Play play)
    {
        const pid_t child = fork();
        if (child == 0) {
            const int errors = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            dup2(errors, 2);
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{limitBytes, limitBytes};
            setrlimit(RLIMIT_FSIZE, &limit);
            installEmergencySignalHandlers();
            std::string error;
            auto opl = HostOpl::open(options, error);
            if (!opl)
                _exit(3);
            double now = 0.0;
            opl->currentSeconds = [&now] { return now; };
            play(*opl, now);
            raise(SIGTERM);
            _exit(4);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return status;
    }

    HostOptions liveOptions(bool withWav) const
    {
        HostOptions options = quietOptions();
        options.fast = false;  // a live capture grows under its own name
        if (withWav)
            options.wavFile = wavPath;
        options.oplLogFile = logPath;
        options.droFile = droPath;
        options.vgmFile = vgmPath;
        return options;
    }
};

// The WAV fails while the music plays and takes nothing more; then a signal: it and the captures that did not fail
// are left valid, and the failure is one line.
TEST_F(WriteFailureTest, AWriteThatFailedBeforeASignalLeavesAValidCutFileAndOneLine)
{
    constexpr rlim_t Limit = 200000;
    const int status = playInLimitedChild(Limit, liveOptions(true), [&](HostOpl& opl, double& now) {
        playMiddleC(opl);
        for (; now < 2.0; now += 0.01)
            opl.advanceTo(now);
        if (opl.wav->file.failed() != EFBIG)
            _exit(5);
        const uintmax_t cut = std::filesystem::file_size(wavPath);
        for (; now < 3.0; now += 0.01)
            opl.advanceTo(now);
        if (std::filesystem::file_size(wavPath) != cut)
            _exit(6);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(readText(errorsPath), "tonvex: " + wavPath + ": File too large\n");

    // The same sound without a limit, for what the cut file must begin with.
    const std::string fullPath = scratch.file("full.wav");
    {
        HostOptions options = quietOptions();
        options.wavFile = fullPath;
        std::string error;
        auto opl = HostOpl::open(options, error);
        ASSERT_TRUE(opl) << error;
        playMiddleC(*opl);
        opl->advanceTo(2.0);
    }
    const WavContents cut = readWav(wavPath);
    const WavContents full = readWav(fullPath);
    ASSERT_TRUE(cut.valid);
    EXPECT_EQ(cut.dataSize, cut.fileSize - 44);
    EXPECT_EQ(cut.riffSize, cut.fileSize - 8);
    EXPECT_EQ(cut.dataSize % 4, 0u);
    EXPECT_LE(cut.fileSize, Limit);
    EXPECT_GT(cut.fileSize + SignalSafeFile::BufferBytes, Limit);
    ASSERT_LT(cut.samples.size(), full.samples.size());
    EXPECT_TRUE(std::equal(cut.samples.begin(), cut.samples.end(), full.samples.begin()));

    const DroContents dro = readDro(droPath);
    ASSERT_TRUE(dro.ok);
    EXPECT_EQ(dro.writes.size(), 1u + 22);
    const VgmContents vgm = readVgm(vgmPath);
    ASSERT_TRUE(vgm.ok);
    EXPECT_TRUE(vgm.ended);
    EXPECT_EQ(vgm.eofOffset, vgm.fileSize - 4);
    const std::string log = readText(logPath);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 22);
}

// The captures still hold their writes in memory when the signal comes, and writing them out fails in the
// emergency actions: each is cut back to what was on disk (the log, which had nothing there, is removed) and each
// failure is one line, after the actions have run.
TEST_F(WriteFailureTest, AWriteThatFailsInTheSignalHandlerLeavesValidFilesAndOneLineEach)
{
    const int status = playInLimitedChild(2000, liveOptions(false), [](HostOpl& opl, double& now) {
        playMiddleC(opl);
        for (int tick = 0; tick < 2000; ++tick) {
            now += 0.002;
            writeRegister(opl, 0x0A0, static_cast<uint8_t>(tick));
        }
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(readText(errorsPath), "tonvex: " + logPath + ": File too large\ntonvex: " + droPath +
                                        ": File too large\ntonvex: " + vgmPath + ": File too large\n");
    EXPECT_FALSE(std::filesystem::exists(logPath));
    const DroContents dro = readDro(droPath);
    ASSERT_TRUE(dro.ok);
    EXPECT_EQ(dro.writes, (std::vector<TimedWrite>{{0, 0x105, 0x01}}));  // what the header's flush held
    EXPECT_EQ(dro.totalMs, 0u);
    const VgmContents vgm = readVgm(vgmPath);
    ASSERT_TRUE(vgm.ok);
    EXPECT_TRUE(vgm.ended);
    EXPECT_EQ(vgm.fileSize, 0x101u);
    EXPECT_EQ(vgm.eofOffset, 0x101u - 4);
    EXPECT_EQ(vgm.totalSamples, 0u);
}

// A run on the virtual clock writes a file that exists under a temporary name: a signal before the end leaves
// the file as it was and no temporary file behind.
TEST_F(WriteFailureTest, ASignalBeforeTheEndKeepsTheFileThatWasToBeReplaced)
{
    for (const std::string* path : {&wavPath, &logPath, &droPath, &vgmPath})
        std::ofstream(*path) << "old " << *path;
    HostOptions options = liveOptions(true);
    options.fast = true;
    const int status = playInLimitedChild(RLIM_INFINITY, options, [](HostOpl& opl, double& now) {
        playMiddleC(opl);
        now = 1.0;
        opl.advanceTo(now);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(readText(errorsPath), "");
    for (const std::string* path : {&wavPath, &logPath, &droPath, &vgmPath})
        EXPECT_EQ(readText(*path), "old " + *path);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path))
        files += entry.path().filename() != "errors.txt";
    EXPECT_EQ(files, 4u);
}

} // namespace
