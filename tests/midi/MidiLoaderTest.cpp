/*
 * Writes small MIDI files to disk, loads them and checks what the sequencer holds before any event
 * has run: track bytes, cursors, timing and flags. Refused files are checked through the return
 * value and the error text. The last test skips the loader and calls the variable-length reader
 * directly, since delta times and event lengths depend on it stopping at the end of the data.
 */
#include <cmath>
#include <limits>

#include "MidiFixture.h"
#include "midi/VariableLength.h"

namespace {

using namespace midibytes;

// Twelve bytes in three events; at the default division of 96 the note lasts one quarter note.
const Bytes OneNote = at(0, noteOn(0, 60, 100)) + at(96, noteOff(0, 60)) + at(0, EndOfTrack);

using MidiLoaderTest = MidiFixture;

TEST_F(MidiLoaderTest, FirstDeltaTimeGivesTheCursorItsDelayAndPosition)
{
    struct Case {
        uint32_t delta;
        uint32_t position;
    };
    // Values on both sides of the points where a delta grows by a byte: 127 fits in one, 128 needs
    // two, 0x4000 three. The position equals that byte count, so the cursor stands on the event
    // itself.
    for (const Case c : {Case{0, 1}, {127, 1}, {128, 2}, {0x3FFF, 2}, {0x4000, 3}, {0x0FFFFFFF, 4}}) {
        loadSong({vlq(c.delta) + noteOn(0, 60, 100) + at(0, EndOfTrack)});
        ASSERT_EQ(sequencer.trackData.size(), 1u);
        EXPECT_EQ(delay(0), static_cast<int32_t>(c.delta)) << c.delta;
        EXPECT_EQ(cursor(0).position, c.position) << c.delta;
        // 0 means that no status has been seen yet, as opposed to -1 for a track that has ended.
        EXPECT_EQ(cursor(0).runningStatus, 0) << c.delta;
    }
}

TEST_F(MidiLoaderTest, TimingWithoutTempoIsOneSecondPerQuarterNote)
{
    loadSong({OneNote});
    // The factor turns microseconds per quarter note into seconds per tick; with no tempo event,
    // one second per quarter note applies.
    EXPECT_DOUBLE_EQ(sequencer.tempoFactor, 0.000001 / 96);
    EXPECT_DOUBLE_EQ(sequencer.secondsPerTick, 1.0 / 96);
    // The loader asks for a loop start at once, so a song without markers loops from its
    // beginning.
    EXPECT_TRUE(sequencer.loopStartRequested);
    EXPECT_FALSE(sequencer.currentPosition.started);
    EXPECT_EQ(sequencer.currentPosition.waitSeconds, 0.0);
    EXPECT_EQ(sequencer.trackData[0], std::vector<uint8_t>(OneNote.begin(), OneNote.end()));
    EXPECT_EQ(console.errors, "");
}

TEST_F(MidiLoaderTest, RiffWrappedFileAndAllFormatsLoadLikeThePlainFile)
{
    const Bytes plain = song({OneNote, at(5, EndOfTrack)});
    ASSERT_TRUE(load(plain));
    const auto plainTracks = sequencer.trackData;
    const auto plainCursors = sequencer.currentPosition.trackCursors;
    // Also covers a RIFF block inside another one, and format 0 with two tracks: the format number
    // does not change how tracks are loaded.
    for (const Bytes& variant : {riff(plain), riff(riff(plain)), song({OneNote, at(5, EndOfTrack)}, 96, 0),
                                 song({OneNote, at(5, EndOfTrack)}, 96, 2)}) {
        // Removes the tracks of the previous load, which would otherwise make the comparison
        // succeed even if nothing new were stored.
        sequencer.trackData.clear();
        ASSERT_TRUE(load(variant)) << console.errors;
        EXPECT_EQ(sequencer.trackData, plainTracks);
        ASSERT_EQ(sequencer.currentPosition.trackCursors.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(cursor(i).position, plainCursors[i].position);
            EXPECT_EQ(cursor(i).dueTick, plainCursors[i].dueTick);
        }
        EXPECT_DOUBLE_EQ(sequencer.secondsPerTick, 1.0 / 96);
    }
}

TEST_F(MidiLoaderTest, BadHeadersAndForeignChunksAreRefused)
{
    const Bytes goodTrack = track(OneNote);
    // In the RIFF cases the position of MThd matters. The usual wrapping puts it 20 bytes after
    // RIFF; the extra LIST chunk moves it to 28, where it is not found. The block of RIFF plus 16
    // bytes leads to a second RIFF, after which no MThd follows.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty file", ""},
        {"shorter than a header", Bytes("MThd\0\0\0\6\0", 9)},
        {"header length 7", "MThd" + be32(7) + be16(1) + be16(1) + be16(96) + goodTrack},
        {"header length 5", "MThd" + be32(5) + be16(1) + be16(1) + be16(96) + goodTrack},
        {"not a MIDI file", "MTrk" + be32(6) + be16(1) + be16(1) + be16(96) + goodTrack},
        {"foreign chunk between tracks", header(2, 96) + goodTrack + "XTRA" + be32(4) + "abcd" + goodTrack},
        {"foreign chunk first", header(1, 96) + "MTrX" + be32(0)},
        {"RIFF block that never reaches MThd", "RIFF" + Bytes(16, 'x') + "RIFF" + Bytes(30, 'y')},
        {"RIFF at the very end", Bytes("RIFF", 4)},
        {"RIFF with a further sub-chunk", "RIFF" + be32(0) + "RMID" + "LIST" + be32(0) + "data" + be32(0) +
                                              song({OneNote})},
    };
    for (const auto& [name, bytes] : cases) {
        // The file is made here and not by load(), because the expected message starts with its
        // path.
        TemporaryFile file(bytes);
        // Drops the message of the previous case, since the error text is compared as a whole.
        console.clear();
        EXPECT_FALSE(loadMidiFile(sequencer, file.path.c_str(), console.console)) << name;
        EXPECT_EQ(console.errors, file.path + ": Invalid format\n") << name;
    }
}

TEST_F(MidiLoaderTest, FileThatCannotBeOpenedGetsTheSystemsErrorText)
{
    EXPECT_FALSE(loadMidiFile(sequencer, "/nonexistent/dir/song.mid", console.console));
    EXPECT_EQ(console.errors, "/nonexistent/dir/song.mid: No such file or directory\n");
}

TEST_F(MidiLoaderTest, EmptyAndCutOffTracksStartOutEnded)
{
    // 0x4000 encodes as 0x81 0x80 0x00. Its first two bytes both announce a further one, so the
    // delta stays unfinished.
    loadSong({"", vlq(0x4000).substr(0, 2), OneNote});
    ASSERT_EQ(sequencer.trackData.size(), 3u);
    EXPECT_TRUE(sequencer.trackData[0].empty());
    EXPECT_EQ(cursor(0).runningStatus, -1);
    EXPECT_EQ(sequencer.trackData[1].size(), 2u);  // a delta time whose last byte is missing
    EXPECT_EQ(cursor(1).runningStatus, -1);
    // The reader has consumed both bytes before it finds the end.
    EXPECT_EQ(cursor(1).position, 2u);
    EXPECT_EQ(cursor(2).runningStatus, 0);
}

TEST_F(MidiLoaderTest, LengthFieldsAreTrustedNoFurtherThanTheFile)
{
    const Bytes partial = at(0, noteOn(0, 60, 100));
    struct Case {
        const char* name;
        uint32_t length;
    };
    for (const Case c : {Case{"a few bytes short", 100}, {"4 GiB", 0xFFFFFFFFu}, {"2 GiB", 0x80000000u}}) {
        // The track holds 4 bytes whatever its length field says, and loading still succeeds with
        // those 4.
        ASSERT_TRUE(load(header(1, 96) + "MTrk" + be32(c.length) + partial)) << c.name;
        ASSERT_EQ(sequencer.trackData.size(), 1u);
        EXPECT_EQ(sequencer.trackData[0], std::vector<uint8_t>(partial.begin(), partial.end())) << c.name;
        // A buffer sized from the length field would be gigabytes large; the limit of 1 MiB shows
        // that memory follows the data actually present.
        EXPECT_LE(sequencer.trackData[0].capacity(), size_t{1} << 20) << c.name;
        EXPECT_EQ(delay(0), 0);
    }
}

TEST_F(MidiLoaderTest, MissingTracksAreEmptyAndTheCountIsBoundedByTheFile)
{
    ASSERT_TRUE(load(header(3, 96) + track(OneNote)));
    // Leaves open how many of the missing tracks get an entry; those that do must be empty and
    // already ended.
    ASSERT_GE(sequencer.trackData.size(), 1u);
    EXPECT_EQ(sequencer.trackData[0].size(), OneNote.size());
    for (size_t i = 1; i < sequencer.trackData.size(); ++i) {
        EXPECT_TRUE(sequencer.trackData[i].empty());
        EXPECT_EQ(cursor(i).runningStatus, -1);
    }

    // 65535 announced tracks in a file that holds one: no room is made for the rest.
    ASSERT_TRUE(load(header(65535, 96) + track(OneNote)));
    // A track chunk takes at least 8 bytes for its tag and length, so the 12 + 8 bytes behind the
    // header have room for (12 + 8) / 8 = 2 tracks at most.
    EXPECT_LE(sequencer.trackData.size(), (OneNote.size() + 8) / 8);
    EXPECT_EQ(sequencer.trackData.size(), sequencer.currentPosition.trackCursors.size());
}

TEST_F(MidiLoaderTest, ZeroTracksDivisionZeroAndNoNotesLoad)
{
    ASSERT_TRUE(load(header(0, 96)));
    EXPECT_TRUE(sequencer.trackData.empty());
    EXPECT_TRUE(sequencer.currentPosition.trackCursors.empty());

    // Dividing by a division of 0 in floating point gives infinity, and the file is not refused
    // for it.
    ASSERT_TRUE(load(song({OneNote}, 0)));
    EXPECT_TRUE(std::isinf(sequencer.secondsPerTick));
    EXPECT_TRUE(std::isinf(sequencer.tempoFactor));

    ASSERT_TRUE(load(song({at(0, control(0, 7, 100)) + at(0, EndOfTrack)})));
    EXPECT_EQ(console.errors, "");
}

TEST_F(MidiLoaderTest, ReloadingStartsFromFreshCursors)
{
    loadSong({OneNote, OneNote});
    // Moves a cursor by hand to mark it as used. The second song has one track fewer, so the old
    // cursor list must be replaced and not just extended.
    sequencer.currentPosition.trackCursors[0].position = 7;
    loadSong({OneNote});
    ASSERT_EQ(sequencer.currentPosition.trackCursors.size(), 1u);
    EXPECT_EQ(cursor(0).position, 1u);
}

TEST(VariableLength, ReadsAtMostToTheEndOfTheBuffer)
{
    struct Case {
        std::vector<uint8_t> bytes;
        bool complete;
        uint32_t value;
        uint32_t position;
    };
    // 0x81 0x00 is 1 * 128 + 0 = 0x80, and the 0x55 behind it stays unread. In the six-byte case
    // the leading 1 would belong 35 bits up, outside the 32-bit value, so just the final 5
    // remains.
    const std::vector<Case> cases = {
        {{0x00}, true, 0, 1},
        {{0x81, 0x00, 0x55}, true, 0x80, 2},
        {{0xFF, 0xFF, 0xFF, 0x7F}, true, 0x0FFFFFFF, 4},
        // Over-long: the groups shifted out at the top are lost.
        {{0x8F, 0xFF, 0xFF, 0xFF, 0x7F}, true, 0xFFFFFFFF, 5},
        {{0x81, 0x80, 0x80, 0x80, 0x80, 0x05}, true, 0x05, 6},
        {{0x81, 0x81}, false, 0, 2},
        {{}, false, 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t position = 0;
        uint32_t value = 0;
        EXPECT_EQ(readVariableLength(c.bytes, position, value), c.complete);
        EXPECT_EQ(position, c.position);
        // The value is compared only for complete numbers; for a cut-off one the result and the
        // position are what count.
        if (c.complete) {
            EXPECT_EQ(value, c.value);
        }
    }
    // A position already past the end is reported as incomplete and is not moved back to the end
    // of the buffer.
    uint32_t beyond = 9;
    uint32_t value = 0;
    EXPECT_FALSE(readVariableLength({0x00}, beyond, value));
    EXPECT_EQ(beyond, 9u);
}

} // namespace
