/*
 * Checks how startNote chooses chip channels, what it does with the notes already there, and what
 * it writes to the chip. scoreFmChannel rates a channel for a wanted operator pair, and the
 * highest score among channels of the right role wins, the lowest number on a tie. Idle channels
 * gain by the time since their release tail ended; busy ones lose by the time their notes still
 * have to sound. Notes on the chosen channel then share it, move to another channel with the same
 * pair, or are dropped, before the new note is loaded. The scoring tests place notes directly,
 * because the result hangs on exact timers and ages.
 */
#include <functional>
#include <ostream>
#include <string>

#include "voice/VoiceFixture.h"
#include "fm/banks/BankSet.h"

namespace {

using NoteStartTest = VoiceFixture;

TEST_F(NoteStartTest, FirstNoteOfBankZeroWritesPatchPanVolumeAndPitchOnChannelZero)
{
    ASSERT_FALSE(isFourOp(piano));
    startNote(sequencer, 0, 60, 127, 0, pianoIndex, 60);

    // The patch comes before pan, volume and pitch, and 0x0B0 is last because its key bit starts
    // the sound, which needs the other registers in place. Its 0x2E is key bit 0x20, block 3 as
    // 0x0C and the top bits 2 of F-number 688 (0x2B0), whose low byte 0xB0 goes to 0x0A0.
    EXPECT_EQ(recorder.registerWrites,
              (std::vector<Write>{{0x020, 0x01}, {0x023, 0x01}, {0x060, 0xF2}, {0x063, 0xF2},
                                  {0x080, 0xF4}, {0x083, 0xF7}, {0x0E0, 0x00}, {0x0E3, 0x00},
                                  {0x0C0, 0x38}, {0x040, 0x92}, {0x043, 0x0A},
                                  {0x0A0, 0xB0}, {0x0B0, 0x2E}}));
    EXPECT_TRUE(sequencer.currentPosition.started);

    const ActiveNote* note = findActiveNote(sequencer, 0, 60);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(asMap(note->fmChannels), (std::map<uint16_t, uint16_t>{{0, piano.firstPair}}));
    EXPECT_EQ(note->velocity, 127);
    EXPECT_EQ(note->tone, 60);
    const FmChannelUser& user = fm(0).users.at(NoteKey{0, 60});
    EXPECT_EQ(user.sustained, 0);
    EXPECT_EQ(user.pairIndex, piano.firstPair);
    EXPECT_EQ(user.keyOnTimerMs, piano.keyOnMs);
    EXPECT_EQ(user.ageMs, 0);
    EXPECT_EQ(user.tone, 60);
    EXPECT_EQ(shownChar(0, 60), slotCategoryLetters[0]);
    EXPECT_EQ(shownAttr(0, 60), 10);
}

TEST_F(NoteStartTest, FourOpNoteSoundsOnAPairOfChannelsThreeApart)
{
    resetChip(6);
    const uint16_t index = builtInBanks().instrumentFor(8, 0);
    ASSERT_EQ(index, 649);
    const InstrumentEntry& entry = instrumentEntries[index];
    ASSERT_EQ(entry.firstPair, 598);
    ASSERT_EQ(entry.secondPair, 599);

    startNote(sequencer, 0, 60, 127, 0, index, 60);

    const ActiveNote* note = findActiveNote(sequencer, 0, 60);
    ASSERT_NE(note, nullptr);
    // Both halves must be recorded in the note as well as in each channel's users, since a release
    // walks the note's channels.
    EXPECT_EQ(asMap(note->fmChannels), (std::map<uint16_t, uint16_t>{{0, 598}, {3, 599}}));
    EXPECT_EQ(sequencer.chip.loadedPair[0], 598);
    EXPECT_EQ(sequencer.chip.loadedPair[3], 599);
    EXPECT_EQ(fm(0).users.at(NoteKey{0, 60}).pairIndex, 598);
    EXPECT_EQ(fm(3).users.at(NoteKey{0, 60}).pairIndex, 599);

    // The whole refresh of channel 0, then the whole refresh of channel 3.
    std::vector<uint16_t> registers;
    for (const Write& write : recorder.registerWrites)
        registers.push_back(write.reg);
    // Channel 0 is complete, key-on included, before channel 3 begins, whose operators sit at
    // offsets 0x08 and 0x0B.
    EXPECT_EQ(registers, (std::vector<uint16_t>{0x020, 0x023, 0x060, 0x063, 0x080, 0x083, 0x0E0, 0x0E3,
                                                0x0C0, 0x040, 0x043, 0x0A0, 0x0B0,
                                                0x028, 0x02B, 0x068, 0x06B, 0x088, 0x08B, 0x0E8, 0x0EB,
                                                0x0C3, 0x048, 0x04B, 0x0A3, 0x0B3}));
    EXPECT_EQ(writesTo(0x0C0), (std::vector<Write>{{0x0C0, uint8_t(operatorPairs[598].feedbackConnection | 0x30)}}));
    EXPECT_EQ(writesTo(0x0C3), (std::vector<Write>{{0x0C3, uint8_t(operatorPairs[599].feedbackConnection | 0x30)}}));
}

TEST_F(NoteStartTest, FourOpPartnerIsTakenEvenWhenBusy)
{
    resetChip(1);
    const uint16_t index = builtInBanks().instrumentFor(8, 0);
    // An old note on the partner channel: every other role-2 channel is idle, but only 3 may partner 0.
    placeNote(1, 40, 3, 5, 5000, 1000);

    startNote(sequencer, 0, 60, 127, 0, index, 60);

    // The old note is not moved: no other channel plays its pair 5, so it leaves both activeNotes
    // and the channel's users.
    EXPECT_EQ(findActiveNote(sequencer, 1, 40), nullptr);
    EXPECT_FALSE(hasUser(3, 1, 40));
    const ActiveNote* note = findActiveNote(sequencer, 0, 60);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(asMap(note->fmChannels), (std::map<uint16_t, uint16_t>{{0, 598}, {3, 599}}));
}

TEST_F(NoteStartTest, InstrumentsOnlyPlayOnChannelsOfTheirRole)
{
    // Two-op notes skip the joined channels; the first role-0 channel after four pairs is 6.
    resetChip(6);
    startNote(sequencer, 0, 60, 127, 0, pianoIndex, 60);
    const ActiveNote* note = findActiveNote(sequencer, 0, 60);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->fmChannels.begin()->first, 6);

    // A four-op instrument without joined channels is dropped without a trace.
    resetChip(0);
    // The first half left an active note and the started flag behind. Both are cleared so that the
    // checks below see only what the second start does.
    sequencer.channels[0].activeNotes.clear();
    sequencer.currentPosition.started = false;
    startNote(sequencer, 1, 60, 127, 0, builtInBanks().instrumentFor(8, 0), 60);
    EXPECT_TRUE(recorder.registerWrites.empty());
    EXPECT_TRUE(sequencer.channels[1].activeNotes.empty());
    EXPECT_FALSE(sequencer.currentPosition.started);
    for (uint32_t ch = 0; ch < 18; ++ch)
        EXPECT_TRUE(fm(ch).users.empty());
    EXPECT_EQ(console.display, "");
}

TEST_F(NoteStartTest, ScoreExampleChoosesTheChannelIdleLongest)
{
    // The arguments after the MIDI channel and note are chip channel, operator pair, key-on timer
    // and age. The wanted pair earns 300, so channel 0 scores -1200 + 300 = -900.
    placeNote(0, 50, 0, piano.firstPair, 1200, 1000);
    fm(1).releaseTimerMs = -50;
    fm(2).releaseTimerMs = 400;

    EXPECT_EQ(scoreFmChannel(sequencer, 0, piano.firstPair), -900);
    EXPECT_EQ(scoreFmChannel(sequencer, 1, piano.firstPair), 50);
    EXPECT_EQ(scoreFmChannel(sequencer, 2, piano.firstPair), -400);

    startNote(sequencer, 1, 60, 127, 0, pianoIndex, 60);
    // Channel 1 wins with 50, because the channels left untouched have a release timer of 0 and
    // score 0.
    EXPECT_EQ(findActiveNote(sequencer, 1, 60)->fmChannels.begin()->first, 1);
}

TEST_F(NoteStartTest, EqualScoresGoToTheLowestChannel)
{
    // Channel 0 is made busy so that it cannot win; channels 5 and 9 then tie at 7, above the 0 of
    // the other idle ones.
    placeNote(0, 50, 0, piano.firstPair, 1200, 1000);
    fm(5).releaseTimerMs = -7;
    fm(9).releaseTimerMs = -7;
    startNote(sequencer, 1, 60, 127, 0, pianoIndex, 60);
    EXPECT_EQ(findActiveNote(sequencer, 1, 60)->fmChannels.begin()->first, 5);
}

struct ScoreCase {
    std::string name;
    // The test parameters are built before any fixture exists, so each case carries a function
    // that sets up the fixture it is handed.
    std::function<void(VoiceFixture&)> setUp;
    int32_t expected;
};
void PrintTo(const ScoreCase& c, std::ostream* os) { *os << c.name; }

struct ScoreTest : VoiceFixture, ::testing::WithParamInterface<ScoreCase> {};

constexpr uint16_t WantedPair = 7;

TEST_P(ScoreTest, ScoresChannelFour)
{
    GetParam().setUp(*this);
    EXPECT_EQ(scoreFmChannel(sequencer, 4, WantedPair), GetParam().expected);
}

// A held note costs its key-on timer, 1000 here; 300 comes back if it plays the wanted pair and 50
// if it is on MIDI channel 9. A percussion note on the wanted pair thus scores -1000 + 300 + 50 =
// -650. Other young notes on the same pair add 4 each.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScoreTest,
    ::testing::Values(
        ScoreCase{"HeldSamePair", [](VoiceFixture& f) { f.placeNote(0, 50, 4, WantedPair, 1000, 500); }, -700},
        ScoreCase{"HeldOtherPair", [](VoiceFixture& f) { f.placeNote(0, 50, 4, 8, 1000, 500); }, -1000},
        ScoreCase{"PercussionNote", [](VoiceFixture& f) { f.placeNote(9, 38, 4, WantedPair, 1000, 500, 166); }, -650},
        ScoreCase{"PercussionOtherPair", [](VoiceFixture& f) { f.placeNote(9, 38, 4, 8, 1000, 500, 166); }, -950},
        // A pedal-held user's note is gone: no pair bonus, and its timer counts half, truncated.
        ScoreCase{"SustainedLoud",
                  [](VoiceFixture& f) { f.fm(4).users[NoteKey{0, 50}] = {1, WantedPair, 1201, 500, 50}; }, -600},
        ScoreCase{"SustainedDecayed",
                  [](VoiceFixture& f) { f.fm(4).users[NoteKey{0, 50}] = {1, WantedPair, -1201, 500, 50}; }, 600},
        // A pedal-held user whose note was struck again still earns the bonus.
        ScoreCase{"SustainedRestruck",
                  [](VoiceFixture& f) {
                      // Striking the key again put its note on channel 2, while channel 4 keeps
                      // the old pedal-held user. Half the timer plus the bonus gives -500 + 300 =
                      // -200.
                      f.placeNote(0, 50, 2, WantedPair, 1000, 500);
                      f.fm(4).users[NoteKey{0, 50}] = {1, WantedPair, 1000, 500, 50};
                  },
                  -200},
        ScoreCase{"YoungSharerElsewhere",
                  [](VoiceFixture& f) {
                      f.placeNote(0, 50, 4, WantedPair, 1000, 500);
                      // Ages 199 and 0 are both under 200 ms, so each sharer adds 4: -700 + 8 =
                      // -692.
                      f.placeNote(1, 51, 9, WantedPair, 1000, 199);
                      f.placeNote(2, 52, 10, WantedPair, 1000, 0);
                  },
                  -692},
        ScoreCase{"SharerTooOld",
                  [](VoiceFixture& f) {
                      f.placeNote(0, 50, 4, WantedPair, 1000, 500);
                      // An age of exactly 200 is already too old to count.
                      f.placeNote(1, 51, 9, WantedPair, 1000, 200);
                  },
                  -700},
        ScoreCase{"SharerOnOtherPair",
                  [](VoiceFixture& f) {
                      f.placeNote(0, 50, 4, WantedPair, 1000, 500);
                      // This note is young enough but plays pair 8, while the user of channel 4
                      // plays pair 7.
                      f.placeNote(1, 51, 9, 8, 1000, 0);
                  },
                  -700},
        ScoreCase{"SustainedSharerNotCounted",
                  [](VoiceFixture& f) {
                      f.placeNote(0, 50, 4, WantedPair, 1000, 500);
                      // Only the channel user exists here, with no active note behind it, so even
                      // age 0 does not count.
                      f.fm(9).users[NoteKey{1, 51}] = {1, WantedPair, 1000, 0, 51};
                  },
                  -700},
        // Sharers are counted per user of the scored channel, matching that user's pair.
        ScoreCase{"SharersPerUser",
                  [](VoiceFixture& f) {
                      f.placeNote(0, 50, 4, WantedPair, 1000, 500);
                      // This user plays pair 8 and so costs the full 1000. The young note on
                      // channel 9 matches it rather than the wanted pair, and still adds 4.
                      f.placeNote(0, 52, 4, 8, 1000, 500);
                      f.placeNote(1, 51, 9, 8, 1000, 0);
                  },
                  -700 - 1000 + 4},
        ScoreCase{"ReleaseTail", [](VoiceFixture& f) { f.fm(4).releaseTimerMs = 400; }, -400},
        // Timers at their floor on many users must not wrap round to a high score.
        ScoreCase{"FloorTimersSaturate",
                  [](VoiceFixture& f) {
                      // Eight users at this floor add up to 4294967288, which would wrap to -8 in
                      // 32 bits and make the idlest channel look busy. The score must stop at
                      // 2147483647 instead.
                      for (uint8_t note = 0; note < 8; ++note)
                          f.fm(4).users[NoteKey{3, note}] = {0, 8, -536870911, 900000, note};
                      f.fm(4).releaseTimerMs = -536870911;
                  },
                  2147483647},
        ScoreCase{"IdleForever", [](VoiceFixture& f) { f.fm(4).releaseTimerMs = -536870911; }, 536870911}),
    [](const ::testing::TestParamInfo<ScoreCase>& info) { return info.param.name; });

TEST_F(NoteStartTest, SharersOnChannelsOfAnotherRoleAreNotCounted)
{
    resetChip(6);
    placeNote(0, 50, 6, WantedPair, 1000, 500);
    placeNote(1, 51, 0, WantedPair, 1000, 0);  // role 1
    placeNote(2, 52, 7, WantedPair, 1000, 0);  // role 0
    // Only the sharer on channel 7 has the role of channel 6, so -1000 + 300 + 4 = -696; counting
    // channel 0 as well would give -692.
    EXPECT_EQ(scoreFmChannel(sequencer, 6, WantedPair), -696);
}

// Every channel busy with the wanted pair: the best channel is 0, whatever its note's age.
struct FullChipTest : VoiceFixture {
    // Notes 40 to 57 of MIDI channel 1 go one to each of the 18 channels, all with the same pair,
    // timer and age. The scores are therefore equal and the tie falls to channel 0, which holds
    // note 40.
    void fillChip(int32_t ageMs)
    {
        for (uint8_t ch = 0; ch < 18; ++ch)
            placeNote(1, static_cast<uint8_t>(40 + ch), ch, piano.firstPair, 5000, ageMs);
    }
};

TEST_F(FullChipTest, YoungNoteOfTheSamePairSharesTheChannel)
{
    // 69 ms is the oldest age tested at which the note stays; one millisecond more, in the next
    // test, makes it move.
    fillChip(69);
    startNote(sequencer, 0, 60, 127, 0, pianoIndex, 60);

    EXPECT_EQ(fm(0).users.size(), 2u);
    EXPECT_TRUE(hasUser(0, 1, 40));
    EXPECT_EQ(asMap(findActiveNote(sequencer, 1, 40)->fmChannels), (std::map<uint16_t, uint16_t>{{0, piano.firstPair}}));
    EXPECT_EQ(findActiveNote(sequencer, 0, 60)->fmChannels.begin()->first, 0);
    // No key-off: the patch is written over the sounding channel.
    ASSERT_EQ(recorder.registerWrites.size(), 13u);
    // The first write is already the patch. A key-off here would be heard as a break in the note
    // that stays.
    EXPECT_EQ(recorder.registerWrites.front().reg, 0x020);
}

TEST_F(FullChipTest, OlderNoteMovesToAChannelPlayingItsPair)
{
    // At 70 ms the old note gives way. Channel 1 already plays the same pair, so note 40 joins
    // note 41 there as a second user and stays active, although channel 0 is keyed off.
    fillChip(70);
    startNote(sequencer, 0, 60, 127, 0, pianoIndex, 60);

    EXPECT_EQ(asMap(findActiveNote(sequencer, 1, 40)->fmChannels), (std::map<uint16_t, uint16_t>{{1, piano.firstPair}}));
    EXPECT_TRUE(hasUser(1, 1, 40));
    EXPECT_TRUE(hasUser(1, 1, 41));
    EXPECT_EQ(fm(0).users.size(), 1u);
    EXPECT_TRUE(hasUser(0, 0, 60));
    // The emptied channel is keyed off, then the new note is loaded.
    ASSERT_EQ(recorder.registerWrites.size(), 14u);
    // The value is 0x00 because placeNote wrote no pitch to the chip. The key-off must come before
    // the patch, or the old sound would run on with the new registers; with it the 13 writes of a
    // new note become 14.
    EXPECT_EQ(recorder.registerWrites.front(), (Write{0x0B0, 0x00}));
    EXPECT_EQ(recorder.registerWrites[1].reg, 0x020);
}

} // namespace
