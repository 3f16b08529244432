/*
 * Renders middle C with each emulator core at two sample rates and checks the recording for
 * silence before the note, loudness on both sides and pitch. The sound goes from register writes
 * through the emulator into a WAV file, which is read back once the device is closed. Pitch comes
 * from autocorrelation of the left channel.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "HostOplTestSupport.h"

namespace {

// The period of the strongest repetition in [minPeriod, maxPeriod] samples, by autocorrelation.
double strongestPeriod(const std::vector<double>& signal, size_t minPeriod, size_t maxPeriod)
{
    double best = -1.0;
    size_t bestLag = 0;
    // One lag beyond each end of the range is computed too, so a peak at the edge still has both
    // neighbours. This needs minPeriod of at least 1 and a signal longer than maxPeriod + 1.
    std::vector<double> correlation(maxPeriod + 2, 0.0);
    for (size_t lag = minPeriod - 1; lag <= maxPeriod + 1; ++lag) {
        double sum = 0.0;
        for (size_t i = 0; i + lag < signal.size(); ++i)
            sum += signal[i] * signal[i + lag];
        // Longer lags sum fewer products; dividing by their number keeps short lags from winning
        // for that reason alone.
        correlation[lag] = sum / static_cast<double>(signal.size() - lag);
    }
    for (size_t lag = minPeriod; lag <= maxPeriod; ++lag)
        if (correlation[lag] > best) {
            best = correlation[lag];
            bestLag = lag;
        }
    // A parabola through the peak and its neighbours places it between samples.
    const double left = correlation[bestLag - 1], mid = correlation[bestLag], right = correlation[bestLag + 1];
    const double denominator = left - 2 * mid + right;
    // With neighbours 8 and 9 around a peak of 10 the shift is 0.5 x -1 / -3, about 0.17 of a
    // sample towards the larger one.
    const double shift = denominator != 0.0 ? 0.5 * (left - right) / denominator : 0.0;
    return static_cast<double>(bestLag) + shift;
}

struct Core {
    const char* emulator;
    uint32_t rateHz;
};

void PrintTo(const Core& core, std::ostream* out)
{
    *out << core.emulator << " at " << core.rateHz << " Hz";
}

class EmulatedPitchTest : public ::testing::TestWithParam<Core> {};

// Block 3, F-number 688: 688 x 49716 / 2^17 = 260.97 Hz, within a quarter semitone of 261.6.
TEST_P(EmulatedPitchTest, MiddleCIsAudibleAtItsPitch)
{
    // Declared before the device, so it is destroyed after it, even when an assertion returns
    // early.
    ScratchDirectory scratch;
    HostOptions options = quietOptions();
    options.emulator = *emulatorNamed(GetParam().emulator);
    options.sampleRateHz = GetParam().rateHz;
    options.wavFile = scratch.file("c4.wav");
    std::string error;
    auto opl = HostOpl::open(options, error);
    ASSERT_TRUE(opl) << error;
    opl->advanceTo(0.05);  // silence first: nothing was keyed on
    playMiddleC(*opl);
    opl->advanceTo(0.6);
    opl.reset();

    const WavContents wav = readWav(options.wavFile);
    ASSERT_EQ(wav.frames(), static_cast<size_t>(std::llround(0.6 * GetParam().rateHz)));
    // Truncated, so the check stops short of the key-on: 0.05 x 49716 = 2485.8 gives 2485 frames.
    const size_t start = static_cast<size_t>(0.05 * GetParam().rateHz);
    for (size_t i = 0; i < start; ++i)
        ASSERT_EQ(wav.samples[2 * i], 0) << "frame " << i;

    // Past the attack: 0.1 s to 0.5 s. Pan 0x30 sounds on both sides (Nuked's right side comes
    // one sample late, so the two are compared by loudness).
    std::vector<double> left;
    double leftSquares = 0.0, rightSquares = 0.0;
    const double rate = GetParam().rateHz;
    for (size_t i = static_cast<size_t>(0.1 * rate); i < static_cast<size_t>(0.5 * rate); ++i) {
        left.push_back(wav.samples[2 * i]);
        leftSquares += left.back() * left.back();
        const double right = wav.samples[2 * i + 1];
        rightSquares += right * right;
    }
    const double rms = std::sqrt(leftSquares / static_cast<double>(left.size()));
    EXPECT_GT(rms, 300.0) << "too quiet to hear";
    EXPECT_NEAR(std::sqrt(rightSquares / static_cast<double>(left.size())), rms, rms * 0.05);

    // At 44100 Hz this searches lags 110 to 294. Middle C repeats about every 169 samples, and its
    // double, 338, stays outside.
    const double period = strongestPeriod(left, static_cast<size_t>(rate / 400), static_cast<size_t>(rate / 150));
    EXPECT_NEAR(rate / period, 261.6, 261.6 * 0.015);
}

INSTANTIATE_TEST_SUITE_P(Cores, EmulatedPitchTest,
                         ::testing::Values(Core{"nuked", 44100}, Core{"nuked", 49716}, Core{"fast", 44100},
                                           Core{"fast", 49716}),
                         [](const ::testing::TestParamInfo<Core>& info) {
                             // Test names allow no spaces, so PrintTo's text would not do; this
                             // gives names like nuked_44100.
                             return std::string(info.param.emulator) + "_" + std::to_string(info.param.rateHz);
                         });

} // namespace
