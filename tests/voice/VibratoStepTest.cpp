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
    holdNotes(0, 40);
    holdNotes(3, static_cast<int>(VibratoNotesPerIteration) - 40);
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
    const double speed = midi(2).vibratoSpeed;
    const VibratoTurn expectedTurns[] = {{2, 64}, {9, 28}, {2, 62}, {9, 26}};
    for (const VibratoTurn& expected : expectedTurns) {
        recorder.clear();
        stepVibrato(sequencer, 1.0 / 1903);
        EXPECT_EQ(keyOnWrites(), VibratoNotesPerIteration);
        EXPECT_EQ(sequencer.vibratoTurn.midiChannel, expected.midiChannel);
        EXPECT_EQ(sequencer.vibratoTurn.note, expected.note);
    }
    EXPECT_DOUBLE_EQ(midi(2).vibratoPhase, 4 * speed / 1903);
    EXPECT_DOUBLE_EQ(midi(9).vibratoPhase, 4 * midi(9).vibratoSpeed / 1903);
}

} // namespace
