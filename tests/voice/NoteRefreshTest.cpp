/*
 * Checks how a note that already sounds is changed or ended: refreshNote with flags for release,
 * pan, volume and pitch, and releaseSustainedNotes for notes held by the pedal. A note lives in
 * two places that must agree: the MIDI channel's activeNotes, which name its chip channels, and
 * the users of each of those chip channels. Tests set up that state with startNote, or with
 * placeNote where exact timers and ages matter, then clear the recorder and compare the register
 * writes that follow. Some also check the note view, whose cells are addressed by chip channel and
 * tone.
 */
#include <cmath>
#include <ostream>
#include <string>

#include "voice/VoiceFixture.h"
#include "fm/banks/BankSet.h"

namespace {

using NoteRefreshTest = VoiceFixture;

TEST_F(NoteRefreshTest, ReleaseKeysOffTheLastUserAndStartsTheReleaseTail)
{
    startNote(sequencer, 0, 60, 127, 0, pianoIndex, 60);
    recorder.clear();

    refreshNote(sequencer, 0, 60, Off);

    // 0x0E is the key-on value 0x2E with only the key bit 0x20 cleared. Block and F-number stay,
    // so the release tail keeps the pitch of the note.
    EXPECT_EQ(recorder.registerWrites, (std::vector<Write>{{0x0B0, 0x0E}}));
    EXPECT_TRUE(fm(0).users.empty());
    EXPECT_EQ(fm(0).releaseTimerMs, piano.releaseMs);
    EXPECT_EQ(findActiveNote(sequencer, 0, 60), nullptr);
    EXPECT_EQ(shownChar(0, 60), '.');
    EXPECT_EQ(shownAttr(0, 60), 1);
}

TEST_F(NoteRefreshTest, ReleaseOnASharedChannelLeavesItSounding)
{
    // Two notes share chip channel 0. A key-off here would cut the other one too, so the channel
    // is released only with its last user, and no release tail starts before that.
    placeNote(1, 40, 0, piano.firstPair, 5000, 0);
    placeNote(0, 60, 0, piano.firstPair, 5000, 0);

    refreshNote(sequencer, 0, 60, Off);

    EXPECT_TRUE(recorder.registerWrites.empty());
    EXPECT_TRUE(hasUser(0, 1, 40));
    EXPECT_EQ(fm(0).releaseTimerMs, 0);
}

TEST_F(NoteRefreshTest, OnlyChannelReleasesOneHalfOfAFourOpNote)
{
    resetChip(6);
    startNote(sequencer, 0, 60, 127, 0, builtInBanks().instrumentFor(8, 0), 60);
    recorder.clear();

    refreshNote(sequencer, 0, 60, Off, 3);

    // Masking with 0xDF gives the same expected value whether or not the shadow register has
    // already lost its key bit.
    EXPECT_EQ(recorder.registerWrites,
              (std::vector<Write>{{0x0B3, uint8_t(sequencer.chip.keyBlockShadow[3] & 0xDF)}}));
    // The half on channel 0 still sounds, so the note must stay active with that channel alone;
    // erasing it would leave a sounding channel that a later release could not find.
    EXPECT_EQ(asMap(findActiveNote(sequencer, 0, 60)->fmChannels), (std::map<uint16_t, uint16_t>{{0, 598}}));
    EXPECT_TRUE(hasUser(0, 0, 60));
    EXPECT_FALSE(hasUser(3, 0, 60));
}

TEST_F(NoteRefreshTest, RefreshOfANoteWithoutChannelsOnlyErasesIt)
{
    // Indexing creates the note with an empty channel list, the state of a note that has lost its
    // last chip channel.
    midi(2).activeNotes[64].instrumentIndex = pianoIndex;
    refreshNote(sequencer, 2, 64, Pitch);
    EXPECT_TRUE(midi(2).activeNotes.empty());
    EXPECT_TRUE(recorder.registerWrites.empty());
    refreshNote(sequencer, 2, 64, Pitch);  // unknown notes are ignored
    EXPECT_TRUE(recorder.registerWrites.empty());
}

// A mapped tone that differs from the key shows the pedal cell at the tone, and clears it there.
TEST_F(NoteRefreshTest, SustainPedalHoldsTheNoteUntilReleased)
{
    // With the pedal down, Off removes the note from activeNotes but leaves its channel user,
    // marked sustained. The chip is not touched, so the sound goes on until the pedal is released.
    midi(0).sustain = 127;
    startNote(sequencer, 0, 60, 127, 0, pianoIndex, 48);
    recorder.clear();

    refreshNote(sequencer, 0, 60, Off);

    EXPECT_TRUE(recorder.registerWrites.empty());
    EXPECT_EQ(findActiveNote(sequencer, 0, 60), nullptr);
    const FmChannelUser& held = fm(0).users.at(NoteKey{0, 60});
    EXPECT_EQ(held.sustained, 1);
    EXPECT_EQ(held.keyOnTimerMs, piano.keyOnMs);
    EXPECT_EQ(shownChar(0, 48), SustainMark);
    EXPECT_EQ(shownAttr(0, 48), noteView.instrumentColour(0));

    midi(0).sustain = 0;
    // The last two arguments pick a MIDI channel and a chip channel; -1 matches any.
    releaseSustainedNotes(sequencer, 0, -1);

    EXPECT_TRUE(fm(0).users.empty());
    EXPECT_EQ(shownChar(0, 48), '.');
    EXPECT_EQ(recorder.registerWrites, (std::vector<Write>{{0x0B0, 0x0A}}));  // block 2, key bit cleared
    // Unlike a direct release, a pedal release leaves the release timer as it was, here 0, rather
    // than setting it to the instrument's release time.
    EXPECT_EQ(fm(0).releaseTimerMs, 0);
}

TEST_F(NoteRefreshTest, PedalReleaseDropsOnlyThatMidiChannelsHeldNotes)
{
    // The values are sustained, pairIndex, keyOnTimerMs, ageMs and tone. Only the last user, note
    // 65 on chip channel 4, is not held by the pedal.
    fm(2).users[NoteKey{0, 60}] = {1, 0, 100, 0, 60};
    fm(2).users[NoteKey{1, 62}] = {1, 0, 100, 0, 62};
    fm(4).users[NoteKey{1, 64}] = {1, 0, 100, 0, 64};
    fm(4).users[NoteKey{1, 65}] = {0, 0, 100, 0, 65};
    fm(2).releaseTimerMs = 250;

    releaseSustainedNotes(sequencer, 1, -1);

    EXPECT_TRUE(hasUser(2, 0, 60));
    EXPECT_FALSE(hasUser(2, 1, 62));
    EXPECT_FALSE(hasUser(4, 1, 64));
    EXPECT_TRUE(hasUser(4, 1, 65));
    // Both chip channels still have a user, the other MIDI channel's note on 2 and the unsustained
    // note on 4, so neither may be keyed off.
    EXPECT_TRUE(recorder.registerWrites.empty());

    releaseSustainedNotes(sequencer, -1, 2);
    EXPECT_EQ(recorder.registerWrites, (std::vector<Write>{{0x0B2, 0x00}}));
    EXPECT_EQ(fm(2).releaseTimerMs, 250);
}

TEST_F(NoteRefreshTest, SilentNoteLeavesTheViewAtItsNextPitchRefresh)
{
    startNote(sequencer, 0, 60, 127, 0, pianoIndex, 60);
    ASSERT_EQ(shownChar(0, 60), slotCategoryLetters[0]);
    // Zero velocity hides the note from the view but does not end it: the pitch refresh still
    // writes the key bit (0x2E), and the note stays active.
    findActiveNote(sequencer, 0, 60)->velocity = 0;
    recorder.clear();

    refreshNote(sequencer, 0, 60, Pitch);

    EXPECT_EQ(shownChar(0, 60), '.');
    EXPECT_EQ(recorder.registerWrites, (std::vector<Write>{{0x0A0, 0xB0}, {0x0B0, 0x2E}}));
    EXPECT_NE(findActiveNote(sequencer, 0, 60), nullptr);
}

struct FlagCase {
    std::string name;
    uint32_t flags;
    std::vector<uint16_t> registers;
};
void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.name; }

struct RefreshFlagTest : VoiceFixture, ::testing::WithParamInterface<FlagCase> {};

// A four-op note covers two chip channels. Each channel gets its selected writes in the order pan,
// volume, pitch before the next channel begins, and Off suppresses the other flags. Channel 3 has
// its operators at offsets 0x08 and 0x0B, hence 0x048 and 0x04B.
TEST_P(RefreshFlagTest, WritesOnlyTheSelectedRegistersOnEveryChannelInOrder)
{
    resetChip(6);
    startNote(sequencer, 0, 60, 127, 0, builtInBanks().instrumentFor(8, 0), 60);
    recorder.clear();

    refreshNote(sequencer, 0, 60, GetParam().flags);

    std::vector<uint16_t> registers;
    for (const Write& write : recorder.registerWrites)
        registers.push_back(write.reg);
    EXPECT_EQ(registers, GetParam().registers);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefreshFlagTest,
    ::testing::Values(
        FlagCase{"Pan", Pan, {0x0C0, 0x0C3}},
        FlagCase{"Volume", Volume, {0x040, 0x043, 0x048, 0x04B}},
        FlagCase{"Pitch", Pitch, {0x0A0, 0x0B0, 0x0A3, 0x0B3}},
        FlagCase{"ArpeggioTurn", Pan | Volume | Pitch,
                 {0x0C0, 0x040, 0x043, 0x0A0, 0x0B0, 0x0C3, 0x048, 0x04B, 0x0A3, 0x0B3}},
        FlagCase{"OffWinsOverOthers", Off | Patch | Pitch, {0x0B0, 0x0B3}}),
    [](const ::testing::TestParamInfo<FlagCase>& info) { return info.param.name; });

TEST_F(NoteRefreshTest, PanUsesTheChannelsPanBits)
{
    startNote(sequencer, 3, 60, 127, 0, pianoIndex, 60);
    // The two output bits together are 0x30; with 0x10 alone the note keeps one output, and the
    // feedback and connection bits must survive.
    midi(3).panBits = 0x10;
    recorder.clear();
    refreshNote(sequencer, 3, 60, Pan);
    EXPECT_EQ(recorder.registerWrites,
              (std::vector<Write>{{0x0C0, uint8_t(operatorPairs[piano.firstPair].feedbackConnection | 0x10)}}));
}

struct VolumeCase {
    uint8_t volume;
    uint8_t velocity;
    uint8_t expression;
    uint32_t level;
};

struct VolumeTest : VoiceFixture, ::testing::WithParamInterface<VolumeCase> {};

TEST_P(VolumeTest, LevelComesFromVolumeVelocityAndExpression)
{
    const VolumeCase& c = GetParam();
    midi(0).volume = c.volume;
    midi(0).expression = c.expression;
    placeNote(0, 60, 0, piano.firstPair, 1000, 0).velocity = c.velocity;
    // A volume refresh loads no patch, so the pair that placeNote left unloaded is recorded as
    // loaded by hand.
    sequencer.chip.loadedPair[0] = piano.firstPair;

    refreshNote(sequencer, 0, 60, Volume);

    const OperatorPair& pair = operatorPairs[piano.firstPair];
    const auto scaled = [&](uint8_t stored) {
        // The upper two bits are kept and the lower six, an attenuation, are scaled. Level 63
        // returns the stored value and level 0 gives full attenuation, 0x3F. A stored 0x8F at
        // level 58 gives 191 - 58 + 13 = 146, which is 0x92.
        return static_cast<uint8_t>((stored | 0x3F) - c.level + ((stored & 0x3F) * c.level) / 63);
    };
    EXPECT_EQ(recorder.registerWrites, (std::vector<Write>{{0x040, scaled(pair.modulatorScaleLevel)},
                                                           {0x043, scaled(pair.carrierScaleLevel)}}));
}

INSTANTIATE_TEST_SUITE_P(Cases, VolumeTest,
                         ::testing::Values(VolumeCase{127, 127, 127, 63}, VolumeCase{100, 127, 100, 58},
                                           VolumeCase{100, 100, 100, 55}, VolumeCase{100, 64, 100, 50},
                                           VolumeCase{127, 127, 0, 0}, VolumeCase{100, 0, 100, 0}));

struct PitchCase {
    std::string name;
    int tone;
    double bend;
    uint8_t modulation;
    int32_t vibratoDelayMs;
    uint8_t a0;
    uint8_t b0;
};
void PrintTo(const PitchCase& c, std::ostream* os) { *os << c.name; }

struct PitchTest : VoiceFixture, ::testing::WithParamInterface<PitchCase> {};

TEST_P(PitchTest, KeyOnGetsToneBendAndVibrato)
{
    const PitchCase& c = GetParam();
    midi(0).bend = c.bend;
    midi(0).modulation = c.modulation;
    midi(0).vibratoDepth = 1.0 / 127.0;  // full modulation: one semitone
    // The sine is at its peak here, so vibrato adds 127 * 1/127 * 1 = 1 semitone and tone 68 must
    // give the registers of tone 69.
    midi(0).vibratoPhase = M_PI / 2;
    midi(0).vibratoDelayMs = c.vibratoDelayMs;
    // The note is 50 ms old. A vibrato delay of 50 has therefore run out, while one of 51 has not.
    // The tone is signed, so -20 stays negative.
    placeNote(0, 60, 0, piano.firstPair, 1000, 50).tone = static_cast<int16_t>(c.tone);

    refreshNote(sequencer, 0, 60, Pitch);

    EXPECT_EQ(recorder.registerWrites, (std::vector<Write>{{0x0A0, c.a0}, {0x0B0, c.b0}}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PitchTest,
    ::testing::Values(PitchCase{"MiddleC", 60, 0.0, 0, 0, 0xB0, 0x2E},      // block 3, F-number 688
                      PitchCase{"A440", 69, 0.0, 0, 0, 0x43, 0x32},         // block 4, F-number 579
                      PitchCase{"BentUpAnOctave", 57, 12.0, 0, 0, 0x43, 0x32},
                      PitchCase{"Vibrato", 68, 0.0, 127, 50, 0x43, 0x32},
                      PitchCase{"VibratoNotYet", 68, 0.0, 127, 51, 0x22, 0x32},  // F-number 546
                      // A mapped note below 0 plays low, not wrapped round to a huge tone.
                      PitchCase{"BelowZero", -20, 0.0, 0, 0, 0x36, 0x20},         // block 0, F-number 54
                      PitchCase{"FarAboveTheTop", 300, 0.0, 0, 0, 0xFF, 0x3F}),  // held at block 7
    [](const ::testing::TestParamInfo<PitchCase>& info) { return info.param.name; });

struct GlyphCase {
    std::string name;
    double bend;
    uint8_t modulation;
    // Zero stands for the category letter of the note's slot.
    char glyph;
};
void PrintTo(const GlyphCase& c, std::ostream* os) { *os << c.name; }

struct GlyphTest : VoiceFixture, ::testing::WithParamInterface<GlyphCase> {};

TEST_P(GlyphTest, BendSignOrLetterOnEveryNoteOfTheChannel)
{
    const GlyphCase& c = GetParam();
    constexpr uint8_t Guitar = 24;
    placeNote(0, 60, 0, piano.firstPair, 1000, 0, Guitar);
    placeNote(0, 64, 1, piano.firstPair, 1000, 0, Guitar);
    midi(0).bend = c.bend;
    midi(0).modulation = c.modulation;
    // A phase away from zero keeps the sine from cancelling the vibrato; the sign must still come
    // from the bend alone.
    midi(0).vibratoPhase = 1.0;
    for (uint8_t note : {60, 64})
        refreshNote(sequencer, 0, note, Pitch);

    const char expected = c.glyph ? c.glyph : slotCategoryLetters[Guitar];
    EXPECT_EQ(shownChar(0, 60), expected);
    EXPECT_EQ(shownChar(1, 64), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, GlyphTest,
                         ::testing::Values(GlyphCase{"BentDown", -0.0001, 0, '<'},
                                           GlyphCase{"BentUp", 0.0001, 0, '>'},
                                           GlyphCase{"Unbent", 0.0, 0, 0},
                                           GlyphCase{"VibratoKeepsTheLetter", 0.0, 127, 0}),
                         [](const ::testing::TestParamInfo<GlyphCase>& info) { return info.param.name; });

} // namespace
