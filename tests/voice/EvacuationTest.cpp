/*
 * Checks how evacuateFmChannel clears an FM channel for a new note that wants a given operator
 * pair. A note already there may stay, move to another channel that plays its own pair, or be
 * released, while pedal-held records are dropped. The parameterized test covers that decision and
 * its time limits; the detail tests cover the choice of refuge, the note view and the pedal. Notes
 * are placed directly into the sequencer state, so the recorded register writes come from the
 * evacuation alone. A channel's user records and the note's own fmChannels map have to agree after
 * each move.
 */
#include <optional>
#include <ostream>
#include <string>

#include "voice/VoiceFixture.h"

namespace {

// The values themselves do not matter to these tests, only that the two pairs differ.
constexpr uint16_t WantedPair = 7;
constexpr uint16_t OtherPair = 8;

// Stays leaves the note on channel 0, Moves hands it to channel 5 without ending it, and Released
// erases it from the sequencer.
enum class Outcome { Stays, Moves, Released };

// The note (0, 50) on channel 0 meets a new note wanting WantedPair; another note (1, 70) may
// offer channel 5 as a refuge.
struct EvacuationCase {
    std::string name;
    uint16_t pair;
    int32_t ageMs;
    int32_t keyOnTimerMs;
    std::optional<FmChannelUser> candidate;
    Outcome outcome;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// raw bytes when a case fails.
void PrintTo(const EvacuationCase& c, std::ostream* os) { *os << c.name; }

struct EvacuationTest : VoiceFixture, ::testing::WithParamInterface<EvacuationCase> {};

TEST_P(EvacuationTest, DecidesWhetherTheNoteStaysMovesOrIsReleased)
{
    const EvacuationCase& c = GetParam();
    // placeNote takes the key-on timer before the age, the reverse of the field order in
    // EvacuationCase.
    placeNote(0, 50, 0, c.pair, c.keyOnTimerMs, c.ageMs);
    // Only the channel's user record is created, with no active note behind it; that record is
    // enough for channel 5 to be judged as a refuge.
    if (c.candidate)
        fm(5).users[NoteKey{1, 70}] = *c.candidate;

    evacuateFmChannel(sequencer, 0, WantedPair);

    // Looked up after the call because a released note is erased, and a pointer taken earlier
    // would dangle.
    const ActiveNote* note = findActiveNote(sequencer, 0, 50);
    switch (c.outcome) {
    case Outcome::Stays:
        EXPECT_TRUE(hasUser(0, 0, 50));
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->fmChannels.count(0), 1u);
        // A note that stays must keep sounding, so not even a repeated key-off is allowed.
        EXPECT_TRUE(recorder.registerWrites.empty());
        break;
    case Outcome::Moves: {
        EXPECT_TRUE(fm(0).users.empty());
        // Asserted rather than expected, because users.at below throws when the record is missing.
        ASSERT_TRUE(hasUser(5, 0, 50));
        const FmChannelUser& moved = fm(5).users.at(NoteKey{0, 50});
        EXPECT_EQ(moved.pairIndex, c.pair);
        // Age and key-on timer travel with the note; a move does not make it young again.
        EXPECT_EQ(moved.ageMs, c.ageMs);
        EXPECT_EQ(moved.keyOnTimerMs, c.keyOnTimerMs);
        EXPECT_EQ(moved.tone, 50);
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(asMap(note->fmChannels), (std::map<uint16_t, uint16_t>{{5, c.pair}}));
        // Only the emptied channel's key-off; the moved note waits for its turn on channel 5.
        EXPECT_EQ(recorder.registerWrites, (std::vector<Write>{{0x0B0, 0x00}}));
        // The note lives on elsewhere, so the channel it left gets no release tail.
        EXPECT_EQ(fm(0).releaseTimerMs, 0);
        break;
    }
    case Outcome::Released:
        EXPECT_TRUE(fm(0).users.empty());
        EXPECT_EQ(note, nullptr);
        // The release keys off, and so does the evacuation once the channel is empty.
        EXPECT_EQ(recorder.registerWrites, (std::vector<Write>{{0x0B0, 0x00}, {0x0B0, 0x00}}));
        EXPECT_EQ(fm(0).releaseTimerMs, piano.releaseMs);
        break;
    }
}

// A note on the wanted pair stays while its age is below 70 ms or its key-on timer is above 20000
// ms: 70 with 20001 stays, 70 with 20000 goes. A note on another pair needs a refuge playing that
// same pair, whose user is younger than 200 ms or has a timer of at least 10000 ms: age 199
// qualifies, age 200 with 9999 does not. FmChannelUser lists the pedal flag, pair, key-on timer,
// age and tone.
INSTANTIATE_TEST_SUITE_P(
    Cases, EvacuationTest,
    ::testing::Values(
        EvacuationCase{"SamePairYoung", WantedPair, 69, 0, std::nullopt, Outcome::Stays},
        EvacuationCase{"SamePairLongSustain", WantedPair, 70, 20001, std::nullopt, Outcome::Stays},
        EvacuationCase{"SamePairOld", WantedPair, 70, 20000, std::nullopt, Outcome::Released},
        EvacuationCase{"OtherPairYoung", OtherPair, 0, 40000, std::nullopt, Outcome::Released},
        EvacuationCase{"RefugeYoung", OtherPair, 0, 500, FmChannelUser{0, OtherPair, 0, 199, 70}, Outcome::Moves},
        EvacuationCase{"RefugeLongNote", OtherPair, 0, 500, FmChannelUser{0, OtherPair, 10000, 5000, 70},
                       Outcome::Moves},
        EvacuationCase{"RefugeMayBePedalHeld", OtherPair, 0, 500, FmChannelUser{1, OtherPair, 0, 0, 70},
                       Outcome::Moves},
        EvacuationCase{"CandidateTooOldAndShort", OtherPair, 0, 500, FmChannelUser{0, OtherPair, 9999, 200, 70},
                       Outcome::Released},
        EvacuationCase{"CandidateOnOtherPair", OtherPair, 0, 500, FmChannelUser{0, WantedPair, 0, 0, 70},
                       Outcome::Released}),
    [](const ::testing::TestParamInfo<EvacuationCase>& info) { return info.param.name; });

using EvacuationDetailTest = VoiceFixture;

TEST_F(EvacuationDetailTest, EmptyChannelIsLeftAlone)
{
    // Nothing is removed here, so there is no key-off, unlike a channel that the evacuation itself
    // empties.
    evacuateFmChannel(sequencer, 3, WantedPair);
    EXPECT_TRUE(recorder.registerWrites.empty());
}

TEST_F(EvacuationDetailTest, RefugeIsTheLowestMatchingChannelOfTheSameRole)
{
    resetChip(6);
    placeNote(0, 50, 6, OtherPair, 500, 0);
    fm(0).users[NoteKey{1, 70}] = {0, OtherPair, 0, 0, 70};  // role 1: not a refuge for channel 6
    fm(16).users[NoteKey{1, 71}] = {0, OtherPair, 0, 0, 71};
    fm(8).users[NoteKey{1, 72}] = {0, WantedPair, 0, 0, 72};
    // One fitting user is enough: user 72 fails on its pair, but user 73 makes channel 8 a refuge,
    // and 8 comes before 16.
    fm(8).users[NoteKey{1, 73}] = {0, OtherPair, 0, 0, 73};

    evacuateFmChannel(sequencer, 6, WantedPair);

    EXPECT_EQ(asMap(findActiveNote(sequencer, 0, 50)->fmChannels), (std::map<uint16_t, uint16_t>{{8, OtherPair}}));
    EXPECT_TRUE(hasUser(8, 0, 50));
}

TEST_F(EvacuationDetailTest, MovedNoteShowsItsLetterOnTheRefugeWithoutBendSign)
{
    placeNote(0, 50, 0, OtherPair, 500, 0, 24);
    fm(5).users[NoteKey{1, 70}] = {0, OtherPair, 0, 0, 70};
    // A downward bend would show as '<' at a pitch refresh; the move draws the instrument letter
    // regardless.
    midi(0).bend = -1.0;
    noteView.drawNoteCell(0, 50, '<', 10);

    evacuateFmChannel(sequencer, 0, WantedPair);

    // A dot in attribute 1 is the empty cell, so the old column has been wiped.
    EXPECT_EQ(shownChar(0, 50), '.');
    EXPECT_EQ(shownAttr(0, 50), 1);
    EXPECT_EQ(shownChar(5, 50), slotCategoryLetters[24]);
    EXPECT_EQ(shownAttr(5, 50), noteView.instrumentColour(24));
}

TEST_F(EvacuationDetailTest, MovedSilentNoteLeavesNoCell)
{
    ActiveNote& note = placeNote(0, 50, 0, OtherPair, 500, 0);
    note.velocity = 0;
    fm(5).users[NoteKey{1, 70}] = {0, OtherPair, 0, 0, 70};
    // A leftover cell is drawn on the refuge first, so that the dot checked below proves the move
    // cleared it.
    noteView.drawNoteCell(5, 50, 'X', 12);

    evacuateFmChannel(sequencer, 0, WantedPair);

    EXPECT_TRUE(hasUser(5, 0, 50));
    EXPECT_EQ(shownChar(5, 50), '.');
}

TEST_F(EvacuationDetailTest, MoveKeepsAPedalHeldRecordOfTheSameKeyOnTheRefuge)
{
    placeNote(0, 50, 0, OtherPair, 500, 0);
    // Same MIDI channel and key as the moving note. A channel holds one record per key, so the two
    // collide.
    fm(5).users[NoteKey{0, 50}] = {1, OtherPair, 3000, 100, 50};

    evacuateFmChannel(sequencer, 0, WantedPair);

    const FmChannelUser& kept = fm(5).users.at(NoteKey{0, 50});
    // The existing record wins: its flag and its 3000 ms timer survive instead of the moving
    // note's 0 and 500. The active note is still linked to channel 5.
    EXPECT_EQ(kept.sustained, 1);
    EXPECT_EQ(kept.keyOnTimerMs, 3000);
    EXPECT_EQ(findActiveNote(sequencer, 0, 50)->fmChannels.count(5), 1u);
}

TEST_F(EvacuationDetailTest, PedalHeldUsersAreDroppedAndTheirCellsCleared)
{
    placeNote(0, 50, 0, WantedPair, 500, 0);  // stays
    // Key 30 sounds as tone 18, and the view is indexed by tone, so the cell to clear is at 18.
    fm(0).users[NoteKey{2, 30}] = {1, OtherPair, 500, 0, 18};
    noteView.drawNoteCell(0, 18, SustainMark, 11);

    evacuateFmChannel(sequencer, 0, WantedPair);

    EXPECT_FALSE(hasUser(0, 2, 30));
    EXPECT_TRUE(hasUser(0, 0, 50));
    EXPECT_EQ(shownChar(0, 18), '.');
    // The young note on the wanted pair still uses the channel, so dropping the held record must
    // not key it off.
    EXPECT_TRUE(recorder.registerWrites.empty());
}

TEST_F(EvacuationDetailTest, EvictedNoteUnderThePedalEndsAtOnce)
{
    placeNote(0, 50, 0, OtherPair, 500, 1000);
    // With the pedal down, a plain release would leave a held record on the channel; the
    // evacuation has to remove that one too.
    midi(0).sustain = 127;

    evacuateFmChannel(sequencer, 0, WantedPair);

    EXPECT_TRUE(fm(0).users.empty());
    EXPECT_EQ(findActiveNote(sequencer, 0, 50), nullptr);
    EXPECT_EQ(shownChar(0, 50), '.');
    // Pedal release and the evacuation each key the empty channel off; no release tail.
    EXPECT_EQ(recorder.registerWrites, (std::vector<Write>{{0x0B0, 0x00}, {0x0B0, 0x00}}));
    EXPECT_EQ(fm(0).releaseTimerMs, 0);
}

} // namespace
