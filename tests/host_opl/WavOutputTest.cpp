#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "HostOplTestSupport.h"
#include "platform/desktop/capture/EmergencyCleanup.h"

namespace {

struct WavOutputTest : ::testing::Test {
    ScratchDirectory scratch;
};

void expectPlainStereoHeader(const WavContents& wav, uint32_t rateHz, uint32_t frames)
{
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.format, 1);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.bits, 16);
    EXPECT_EQ(wav.rateHz, rateHz);
    EXPECT_EQ(wav.byteRate, rateHz * 4);
    EXPECT_EQ(wav.blockAlign, 4);
    EXPECT_EQ(wav.dataSize, frames * 4);
    EXPECT_EQ(wav.riffSize, 36 + frames * 4);
    EXPECT_EQ(wav.fileSize, 44 + size_t{frames} * 4);
}

TEST_F(WavOutputTest, HeaderGivesRateChannelsAndSizesOfTheRenderedSound)
{
    for (uint32_t rate : {44100u, 49716u, 8000u}) {
        const std::string path = scratch.file("out-" + std::to_string(rate) + ".wav");
        HostOptions options = quietOptions();
        options.wavFile = path;
        options.sampleRateHz = rate;
        std::string error;
        auto opl = HostOpl::open(options, error);
        ASSERT_TRUE(opl) << error;
        // Valid before any sound: an empty data chunk.
        expectPlainStereoHeader(readWav(path), rate, 0);
        playMiddleC(*opl);
        opl->advanceTo(0.1);
        opl->advanceTo(0.75);  // more than one buffer's worth
        opl.reset();
        expectPlainStereoHeader(readWav(path), rate, static_cast<uint32_t>(std::llround(0.75 * rate)));
    }
}

// The child plays, then dies of a signal with sound still in its buffers; every file it wrote
// must still be complete and consistent.
TEST_F(WavOutputTest, InterruptedRunLeavesValidFiles)
{
    const std::string wavPath = scratch.file("cut.wav");
    const std::string logPath = scratch.file("cut.log");
    const std::string droPath = scratch.file("cut.dro");
    const std::string vgmPath = scratch.file("cut.vgm");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        installEmergencySignalHandlers();
        HostOptions options = quietOptions();
        options.wavFile = wavPath;
        options.oplLogFile = logPath;
        options.droFile = droPath;
        options.vgmFile = vgmPath;
        std::string error;
        auto opl = HostOpl::open(options, error);
        if (!opl)
            _exit(3);
        double now = 0.0;
        uint32_t tick = 0;
        opl->currentSeconds = [&now] { return now; };
        opl->currentTick = [&tick] { return tick; };
        playMiddleC(*opl);
        now = 0.2;
        tick = 380;
        opl->advanceTo(now);
        writeRegister(*opl, 0x0B0, 0x0E);  // key off
        now = 0.3;
        opl->advanceTo(now);
        raise(SIGTERM);
        _exit(4);  // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);

    expectPlainStereoHeader(readWav(wavPath), 44100, 13230);

    const std::string log = readText(logPath);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 9 + 13 + 1);
    EXPECT_EQ(log.substr(log.rfind('\n', log.size() - 2) + 1), "380 0B0 0E\n");

    const std::vector<uint8_t> dro = readBytes(droPath);
    ASSERT_GE(dro.size(), 148u);
    // 0x105 = 1 first, the 22 writes (0x104 and 0x105 are mapped, the timers' 0x004 too), one
    // 200 ms delay before the key-off.
    EXPECT_EQ(le32(dro, 12), (dro.size() - 148) / 2);
    EXPECT_EQ(le32(dro, 12), 1u + 22 + 1 + 1);
    EXPECT_EQ(le32(dro, 16), 200u);

    const std::vector<uint8_t> vgm = readBytes(vgmPath);
    ASSERT_GT(vgm.size(), 0x100u);
    EXPECT_EQ(le32(vgm, 0x04), vgm.size() - 4);
    EXPECT_EQ(le32(vgm, 0x18), 8820u);  // 0.2 s, the last write's time
    EXPECT_EQ(vgm.back(), 0x66);
}

TEST_F(WavOutputTest, EmergencyFinishThenNormalEndKeepsTheFileAsItWas)
{
    // The actions may also run on an exit path that later unwinds: the file must not grow twice.
    const std::string path = scratch.file("twice.wav");
    HostOptions options = quietOptions();
    options.wavFile = path;
    std::string error;
    auto opl = HostOpl::open(options, error);
    ASSERT_TRUE(opl) << error;
    playMiddleC(*opl);
    opl->advanceTo(0.05);
    runEmergencyActions();
    const std::vector<uint8_t> afterEmergency = readBytes(path);
    expectPlainStereoHeader(readWav(path), 44100, 2205);
    opl->advanceTo(0.1);
    opl.reset();
    EXPECT_EQ(readBytes(path), afterEmergency);
}

} // namespace
