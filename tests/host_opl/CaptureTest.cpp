#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <set>
#include <sstream>
#include <unistd.h>

#include "CaptureReaders.h"
#include "HostOplTestSupport.h"

namespace {

constexpr double TickSeconds = 1.0 / 1903;

// A short song through the device on a loop of 1903 ticks a second: middle C on FM channel 0,
// then a note on FM channel 9 of the second register set, each keyed off again.
void playShortSong(HostOpl& opl, double& now)
{
    auto runUntil = [&](double seconds) {
        while (now + TickSeconds <= seconds) {
            now += TickSeconds;
            opl.advanceTo(now);
        }
    };
    runUntil(0.1);
    playMiddleC(opl);
    runUntil(0.6);
    writeRegister(opl, 0x0B0, 0x0E);
    runUntil(0.8);
    const uint16_t second[][2] = {{0x120, 0x01}, {0x123, 0x01}, {0x160, 0xF2}, {0x163, 0xF2}, {0x180, 0xF4},
                                  {0x183, 0xF7}, {0x1C0, 0x38}, {0x140, 0x92}, {0x143, 0x0A}, {0x1A0, 0x43},
                                  {0x1B0, 0x32}};
    for (const auto& write : second)
        writeRegister(opl, write[0], static_cast<uint8_t>(write[1]));
    runUntil(1.3);
    writeRegister(opl, 0x1B0, 0x12);
    runUntil(1.6);
}

// Middle C with a slow vibrato: a frequency write on every tick for a second, the way the
// player's vibrato and note refresh write.
void playDenseSong(HostOpl& opl, double& now)
{
    playMiddleC(opl);
    for (int tick = 1; tick <= 1903; ++tick) {
        now = tick * TickSeconds;
        opl.advanceTo(now);
        writeRegister(opl, 0x0A0, static_cast<uint8_t>(0xB0 + (tick / 50) % 3));
    }
    writeRegister(opl, 0x0B0, 0x0E);
    for (int tick = 1904; tick <= 2300; ++tick) {
        now = tick * TickSeconds;
        opl.advanceTo(now);
    }
}

struct CaptureTest : ::testing::Test {
    ScratchDirectory scratch;
    double now = 0.0;
    const std::string droPath = scratch.file("song.dro");
    const std::string vgmPath = scratch.file("song.vgm");
    const std::string wavPath = scratch.file("direct.wav");
    const std::string logPath = scratch.file("song.log");

    std::unique_ptr<HostOpl> open(bool withWav = true)
    {
        HostOptions options = quietOptions();
        if (withWav)
            options.wavFile = wavPath;
        options.droFile = droPath;
        options.vgmFile = vgmPath;
        options.oplLogFile = logPath;
        std::string error;
        auto opl = HostOpl::open(options, error);
        EXPECT_TRUE(opl) << error;
        if (opl)
            opl->currentSeconds = [this] { return now; };
        return opl;
    }
};

TEST_F(CaptureTest, DroHeaderAndStreamMatchTheWrites)
{
    auto opl = open();
    ASSERT_TRUE(opl);
    playShortSong(*opl, now);
    opl.reset();

    const DroContents dro = readDro(droPath);
    ASSERT_TRUE(dro.ok);
    EXPECT_EQ(dro.hardware, 2);  // OPL3
    EXPECT_EQ(dro.format, 0);
    EXPECT_EQ(dro.compression, 0);
    EXPECT_LT(dro.codemap.size(), 128u);
    EXPECT_EQ(std::set<uint8_t>(dro.codemap.begin(), dro.codemap.end()).size(), dro.codemap.size());
    // The delay codes are below 128 and are no index of the map.
    for (uint8_t code : {dro.shortCode, dro.longCode}) {
        EXPECT_LT(code, 128);
        EXPECT_GE(code, dro.codemap.size());
    }
    EXPECT_NE(dro.shortCode, dro.longCode);
    EXPECT_EQ(dro.totalMs, 1600u);
    EXPECT_EQ(dro.endMs, 1600u);

    // OPL3 mode is on before anything else, then the writes at their milliseconds.
    ASSERT_EQ(dro.writes.size(), 1u + 22 + 1 + 11 + 1);
    EXPECT_EQ(dro.writes[0], (TimedWrite{0, 0x105, 0x01}));
    EXPECT_EQ(dro.writes[1], (TimedWrite{100, 0x004, 0x60}));
    EXPECT_EQ(dro.writes[22], (TimedWrite{100, 0x0B0, 0x2E}));
    EXPECT_EQ(dro.writes[23], (TimedWrite{600, 0x0B0, 0x0E}));
    EXPECT_EQ(dro.writes[24], (TimedWrite{800, 0x120, 0x01}));
    EXPECT_EQ(dro.writes[35], (TimedWrite{1300, 0x1B0, 0x12}));
}

TEST_F(CaptureTest, VgmHeaderAndStreamMatchTheWrites)
{
    auto opl = open();
    ASSERT_TRUE(opl);
    playShortSong(*opl, now);
    const double endSeconds = now;
    opl.reset();

    const VgmContents vgm = readVgm(vgmPath);
    ASSERT_TRUE(vgm.ok);
    EXPECT_TRUE(vgm.ended);
    EXPECT_EQ(vgm.eofOffset, vgm.fileSize - 4);
    EXPECT_GE(vgm.version, 0x151u);
    EXPECT_EQ(vgm.dataOffset, 0xCCu);
    EXPECT_EQ(vgm.ymf262ClockHz, 14318180u);  // bit 30 clear: one chip
    EXPECT_EQ(vgm.gd3Offset, 0u);
    EXPECT_EQ(vgm.loopOffset, 0u);
    EXPECT_EQ(vgm.loopSamples, 0u);
    const uint64_t endSamples = static_cast<uint64_t>(std::llround(endSeconds * 44100));
    EXPECT_EQ(vgm.totalSamples, endSamples);
    EXPECT_EQ(vgm.endSamples, endSamples);

    ASSERT_EQ(vgm.writes.size(), 22u + 1 + 11 + 1);
    // Writes made during a tick carry the tick's time: the last tick at or before 0.1 s.
    const uint64_t first = static_cast<uint64_t>(std::llround(190 * TickSeconds * 44100));
    EXPECT_EQ(vgm.writes[0], (TimedWrite{first, 0x004, 0x60}));
    EXPECT_EQ(vgm.writes[23].reg, 0x120);
    const uint64_t keyOff = static_cast<uint64_t>(std::llround(2473 * TickSeconds * 44100));
    EXPECT_EQ(vgm.writes[34], (TimedWrite{keyOff, 0x1B0, 0x12}));
}

// Each delay is taken from the absolute time, so thousands of short ticks add up exactly.
TEST_F(CaptureTest, DelaysOfEveryLengthAddUpWithoutDrift)
{
    const double gaps[] = {0.0004, 0.001, 0.0156, 0.2559, 0.256, 0.2565, 65.536, 70.0, 200.0};
    // No WAV: hours of sound would only slow the test down.
    auto opl = open(false);
    ASSERT_TRUE(opl);
    std::vector<double> times;
    for (double gap : gaps) {
        now += gap;
        times.push_back(now);
        writeRegister(*opl, 0x0A0, 0x01);
    }
    for (int i = 0; i < 5000; ++i) {
        now += TickSeconds;
        times.push_back(now);
        writeRegister(*opl, 0x1A0, 0x02);
    }
    opl.reset();

    const DroContents dro = readDro(droPath);
    const VgmContents vgm = readVgm(vgmPath);
    ASSERT_TRUE(dro.ok);
    ASSERT_TRUE(vgm.ok);
    ASSERT_EQ(dro.writes.size(), times.size() + 1);
    ASSERT_EQ(vgm.writes.size(), times.size());
    for (size_t i = 0; i < times.size(); ++i) {
        ASSERT_EQ(dro.writes[i + 1].time, static_cast<uint64_t>(std::llround(times[i] * 1000))) << "write " << i;
        // VGM writes less than a millisecond (44 samples) after the last wait share it.
        const uint64_t exact = static_cast<uint64_t>(std::llround(times[i] * 44100));
        ASSERT_LE(vgm.writes[i].time, exact) << "write " << i;
        ASSERT_LT(exact - vgm.writes[i].time, 44u) << "write " << i;
    }
    // Long gaps are waits of 65535 samples at most, and no wait but the last is under 44.
    const std::vector<uint8_t> bytes = readBytes(vgmPath);
    for (size_t at = 0x100; at < bytes.size() && bytes[at] != 0x66;) {
        if (bytes[at] == 0x61) {
            EXPECT_GE(le16(bytes, at + 1), 44u) << "at " << at;
            at += 3;
        } else if (bytes[at] >= 0x70 && bytes[at] <= 0x7F) {
            EXPECT_EQ(bytes[at + 1], 0x66) << "a short wait before the end only";
            ++at;
        } else {
            ASSERT_TRUE(bytes[at] == 0x5E || bytes[at] == 0x5F) << "at " << at;
            at += 3;
        }
    }
    EXPECT_EQ(dro.totalMs, dro.endMs);
    EXPECT_EQ(vgm.totalSamples, vgm.endSamples);
    EXPECT_EQ(vgm.totalSamples, static_cast<uint64_t>(std::llround(times.back() * 44100)));
}

// What the log says and what the captures say are the same register stream.
TEST_F(CaptureTest, LogDroAndVgmCarryTheSameWrites)
{
    auto opl = open();
    ASSERT_TRUE(opl);
    playShortSong(*opl, now);
    opl.reset();
    std::vector<std::pair<uint16_t, uint8_t>> logged, captured, vgmWrites;
    std::istringstream lines(readText(logPath));
    unsigned tick, reg, value;
    std::string line;
    while (std::getline(lines, line) && std::sscanf(line.c_str(), "%u %x %x", &tick, &reg, &value) == 3)
        logged.emplace_back(static_cast<uint16_t>(reg), static_cast<uint8_t>(value));
    for (const TimedWrite& write : readDro(droPath).writes)
        captured.emplace_back(write.reg, write.value);
    captured.erase(captured.begin());  // the capture's own OPL3 switch
    for (const TimedWrite& write : readVgm(vgmPath).writes)
        vgmWrites.emplace_back(write.reg, write.value);
    EXPECT_EQ(logged.size(), 35u);
    EXPECT_EQ(captured, logged);
    EXPECT_EQ(vgmWrites, logged);
}

bool adplayAvailable()
{
    const char* path = std::getenv("PATH");
    std::string directories = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= directories.size()) {
        const size_t end = std::min(directories.find(':', start), directories.size());
        if (access((directories.substr(start, end - start) + "/adplay").c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// RMS of the left channel in windows of `windowFrames`.
std::vector<double> loudness(const WavContents& wav, size_t windowFrames)
{
    std::vector<double> envelope;
    for (size_t at = 0; at + windowFrames <= wav.frames(); at += windowFrames) {
        double sum = 0.0;
        for (size_t i = at; i < at + windowFrames; ++i)
            sum += double(wav.samples[2 * i]) * wav.samples[2 * i];
        envelope.push_back(std::sqrt(sum / static_cast<double>(windowFrames)));
    }
    return envelope;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    const size_t n = std::min(a.size(), b.size());
    double meanA = 0, meanB = 0;
    for (size_t i = 0; i < n; ++i) {
        meanA += a[i] / static_cast<double>(n);
        meanB += b[i] / static_cast<double>(n);
    }
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; ++i) {
        ab += (a[i] - meanA) * (b[i] - meanB);
        aa += (a[i] - meanA) * (a[i] - meanA);
        bb += (b[i] - meanB) * (b[i] - meanB);
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

// The first frame louder than `threshold` at or after `fromFrame`.
size_t onset(const WavContents& wav, size_t fromFrame, int threshold)
{
    for (size_t i = fromFrame; i < wav.frames(); ++i)
        if (std::abs(wav.samples[2 * i]) > threshold)
            return i;
    return wav.frames();
}

struct Song {
    const char* name;
    void (*play)(HostOpl&, double&);
    double secondNoteSeconds;  // 0 when there is none
};

void PrintTo(const Song& song, std::ostream* out)
{
    *out << song.name;
}

class AdplayTest : public CaptureTest, public ::testing::WithParamInterface<Song> {};

// Debian's adplay plays the captures: they must sound like the sound rendered directly.
TEST_P(AdplayTest, RendersTheCapturesLikeTheDirectSound)
{
    if (!adplayAvailable())
        GTEST_SKIP() << "adplay is not installed";
    auto opl = open();
    ASSERT_TRUE(opl);
    GetParam().play(*opl, now);
    opl.reset();
    const WavContents direct = readWav(wavPath);
    ASSERT_TRUE(direct.valid);

    for (const std::string& capture : {droPath, vgmPath}) {
        const std::string rendered = capture + ".wav";
        const std::string command = "timeout 60 adplay -O disk -d '" + rendered +
                                    "' -e nuked -f 44100 --16bit --stereo -o '" + capture + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const WavContents played = readWav(rendered);
        ASSERT_TRUE(played.valid) << capture;
        ASSERT_EQ(played.rateHz, 44100u);
        ASSERT_EQ(played.channels, 2u);
        // Lengths within 20 ms: the captures count whole milliseconds (DRO) and adplay steps its
        // player in ticks of its own.
        EXPECT_NEAR(double(played.frames()), double(direct.frames()), 0.020 * 44100) << capture;
        // The notes start at the same moments, within 15 ms.
        EXPECT_NEAR(double(onset(played, 0, 200)), double(onset(direct, 0, 200)), 0.015 * 44100) << capture;
        if (GetParam().secondNoteSeconds > 0) {
            const size_t from = static_cast<size_t>((GetParam().secondNoteSeconds - 0.05) * 44100);
            EXPECT_NEAR(double(onset(played, from, 200)), double(onset(direct, from, 200)), 0.015 * 44100) << capture;
        }
        // And the loudness follows the same course.
        const std::vector<double> directLoudness = loudness(direct, 2205), playedLoudness = loudness(played, 2205);
        EXPECT_GT(correlation(directLoudness, playedLoudness), 0.95) << capture;
        double directSum = 0, playedSum = 0;
        for (size_t i = 0; i < std::min(directLoudness.size(), playedLoudness.size()); ++i) {
            directSum += directLoudness[i];
            playedSum += playedLoudness[i];
        }
        EXPECT_NEAR(playedSum, directSum, directSum * 0.1) << capture;
    }
}

INSTANTIATE_TEST_SUITE_P(Songs, AdplayTest,
                         ::testing::Values(Song{"sparse", playShortSong, 0.8}, Song{"dense", playDenseSong, 0.0}),
                         [](const ::testing::TestParamInfo<Song>& info) { return std::string(info.param.name); });

} // namespace
