#include "VoiceFixture.h"
#include "player/PlaybackStep.h"

namespace {

struct VibratoStepTest : VoiceFixture {
    // Pitch refreshes reach the chip as key-on register writes (0xB0-0xB8 of either set).
    size_t keyOnWrites() const
    {
        size_t count = 0;
        for (const Write& write : recorder.registerWrites)
            count += (write.reg & 0xFF) >= 0xB0 && (write.reg & 0xFF) <= 0xB8;
        return count;
    }

    void holdNotes(uint8_t midiChannel, int count)
    {
        midi(midiChannel).modulation = 64;
        for (int n = 0; n < count; ++n)
            placeNote(midiChannel, static_cast<uint8_t>(n), static_cast<uint32_t>(n % 18), 0, 1000, 500);
    }
};

TEST_F(VibratoStepTest, EveryModulatedNoteTakesThePitchInEveryIterationUpToTheBound)
{
    holdNotes(0, 20);
    holdNotes(3, static_cast<int>(VibratoNotesPerIteration) - 20);
    for (int i = 0; i < 3; ++i) {
        recorder.clear();
        stepVibrato(sequencer, 1.0 / 1903);
        EXPECT_EQ(keyOnWrites(), VibratoNotesPerIteration);
    }
    EXPECT_GT(midi(0).vibratoPhase, 0.0);
}

// Beyond the bound the notes take turns, each iteration going on where the last one stopped,
// while every modulated channel's phase keeps running.
TEST_F(VibratoStepTest, MoreNotesThanTheBoundTakeTurns)
{
    holdNotes(2, 100);
    holdNotes(9, 30);
    // The round: channel 2's notes 0-99, then channel 9's 0-29, then channel 2's again.
    std::vector<VibratoTurn> round;
    for (uint16_t n = 0; n < 100; ++n)
        round.push_back({2, n});
    for (uint16_t n = 0; n < 30; ++n)
        round.push_back({9, n});
    const int steps = 5;
    for (int step = 1; step <= steps; ++step) {
        recorder.clear();
        stepVibrato(sequencer, 1.0 / 1903);
        EXPECT_EQ(keyOnWrites(), VibratoNotesPerIteration);
        const VibratoTurn last = round[(step * VibratoNotesPerIteration - 1) % round.size()];
        EXPECT_EQ(sequencer.vibratoTurn.midiChannel, last.midiChannel) << step;
        EXPECT_EQ(sequencer.vibratoTurn.note, last.note + 1) << step;
    }
    EXPECT_DOUBLE_EQ(midi(2).vibratoPhase, steps * midi(2).vibratoSpeed / 1903);
    EXPECT_DOUBLE_EQ(midi(9).vibratoPhase, steps * midi(9).vibratoSpeed / 1903);
}

} // namespace
