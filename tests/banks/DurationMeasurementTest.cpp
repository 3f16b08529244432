#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "tools/banks/DurationMeasurement.h"

namespace {

// A two-op voice whose only sound is its carrier: the modulator is fully attenuated.
MeasurementRequest carrierOnly(uint8_t flags, uint8_t attackDecay, uint8_t sustainRelease, uint8_t level = 0x00,
                               int note = 60)
{
    MeasurementRequest request;
    request.first = {0x01, 0xF0, 0x0F, 0x00, flags, attackDecay, sustainRelease, 0x00, 0x3F, level, 0x00, 0};
    request.note = note;
    return request;
}

TEST(DurationMeasurement, HeldSustainingNotesLastTheLongestAndStopAtTheirRelease)
{
    struct DurationCase {
        MeasurementRequest request;
        int keyOnLowMs, keyOnHighMs;
        int releaseLowMs, releaseHighMs;
    };
    const DurationCase cases[] = {
        {carrierOnly(0x21, 0xF0, 0x0F), 40000, 40000, 0, 5},         // holds; release at once
        {carrierOnly(0x21, 0xF0, 0x00), 40000, 40000, 40000, 40000}, // release rate 0 never ends
        {carrierOnly(0x01, 0xF0, 0x05), 500, 3000, 500, 3000},       // fades at the release rate either way
        {carrierOnly(0x21, 0xF3, 0xF5), 300, 8000, 300, 8000},       // decays towards 93 dB, then released
        {carrierOnly(0x21, 0xF0, 0x0F, 0x3F), 0, 0, 0, 0},           // never loud enough
        {carrierOnly(0x21, 0x00, 0x0F), 0, 0, 0, 0},                 // never attacks
    };
    std::vector<MeasurementRequest> requests;
    for (const DurationCase& c : cases)
        requests.push_back(c.request);
    const std::vector<InstrumentDurations> results = measureDurations(requests, MeasurementOptions{});
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_GE(results[i].keyOnMs, cases[i].keyOnLowMs) << "case " << i;
        EXPECT_LE(results[i].keyOnMs, cases[i].keyOnHighMs) << "case " << i;
        EXPECT_GE(results[i].releaseMs, cases[i].releaseLowMs) << "case " << i;
        EXPECT_LE(results[i].releaseMs, cases[i].releaseHighMs) << "case " << i;
    }
    EXPECT_NEAR(results[2].keyOnMs, results[2].releaseMs, 3);
}

// Ending a measurement early by extrapolating the envelope gives what simulating to the end gives.
TEST(DurationMeasurement, ExtrapolatedEndsAreTheSimulatedOnes)
{
    std::vector<MeasurementRequest> requests = {
        carrierOnly(0x01, 0xF1, 0x31, 0x04, 30),   // slow decay to a low sustain level
        carrierOnly(0x11, 0xA2, 0x63, 0x00, 72),   // key scale rate, sustain, then release
        carrierOnly(0x81, 0xF2, 0xF4, 0x10, 50),   // tremolo
        carrierOnly(0x21, 0xE1, 0xD2, 0x00, 45),   // sustaining, sustain level beyond audibility
        carrierOnly(0x01, 0x71, 0x03, 0x08, 64),   // slow attack, then release-rate fade
    };
    MeasurementRequest fourOp;
    fourOp.fourOp = true;
    fourOp.first = {0x01, 0xF0, 0x0F, 0x00, 0x01, 0xF5, 0x08, 0x00, 0x3F, 0x00, 0x00, 0};
    fourOp.second = {0x01, 0xF0, 0x0F, 0x00, 0x01, 0xF1, 0x02, 0x00, 0x3F, 0x00, 0x01, 0};
    requests.push_back(fourOp);
    const auto fast = measureDurations(requests, MeasurementOptions{2, false});
    const auto full = measureDurations(requests, MeasurementOptions{2, true});
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(fast[i].keyOnMs, full[i].keyOnMs) << "request " << i;
        EXPECT_EQ(fast[i].releaseMs, full[i].releaseMs) << "request " << i;
    }
}

TEST(DurationMeasurement, AFourOpVoiceLastsAsLongAsItsLongestOutput)
{
    MeasurementRequest fourOp;
    fourOp.fourOp = true;  // op1->op2 + op3->op4: the first half short, the second long
    fourOp.first = {0x01, 0xF0, 0x0F, 0x00, 0x01, 0xF5, 0x08, 0x00, 0x3F, 0x00, 0x00, 0};
    fourOp.second = {0x01, 0xF0, 0x0F, 0x00, 0x01, 0xF1, 0x03, 0x00, 0x3F, 0x00, 0x01, 0};
    MeasurementRequest secondHalf;
    secondHalf.first = fourOp.second;
    MeasurementRequest firstHalf;
    firstHalf.first = fourOp.first;
    const auto results = measureDurations({fourOp, secondHalf, firstHalf}, MeasurementOptions{});
    EXPECT_EQ(results[0].keyOnMs, results[1].keyOnMs);
    EXPECT_GT(results[1].keyOnMs, results[2].keyOnMs);
}

// Many copies of one request land on different channels and chips at different times.
TEST(DurationMeasurement, AResultDependsOnlyOnItsRequest)
{
    std::vector<MeasurementRequest> requests;
    for (int i = 0; i < 60; ++i)
        requests.push_back(carrierOnly(i % 3 ? 0x01 : 0x81, 0xF3, 0x54, static_cast<uint8_t>(i % 2), 48 + i % 2));
    const auto results = measureDurations(requests, MeasurementOptions{3, false});
    for (size_t i = 2; i < requests.size(); ++i) {
        const size_t twin = i % 6;  // the same request among the first six
        EXPECT_EQ(results[i].keyOnMs, results[twin].keyOnMs) << "request " << i;
        EXPECT_EQ(results[i].releaseMs, results[twin].releaseMs) << "request " << i;
    }
}

} // namespace
