// The title and the loop markers read from a file's bytes, whatever the bytes.
#include <gtest/gtest.h>

#include "render/OutputNaming.h"
#include "render/RenderRig.h"
#include "render/SongFacts.h"

namespace {

SongFacts factsOf(const std::vector<uint8_t>& bytes)
{
    return readSongFacts(bytes.data(), bytes.size());
}

} // namespace

TEST(RenderSongFacts, TheFirstTracksFirstNameAndAnyTracksMarkers)
{
    TrackBuilder first;
    // The second event has no status byte and runs on under the 0x90 before it, so the reader must
    // follow running status to reach the name. The text event is no name, and the blanks around
    // the title are trimmed.
    first.event(0, {0x90, 60, 100}).event(10, {62, 100}).meta(0, 0x01, "text").meta(5, 0x03, "  Title One ");
    first.meta(0, 0x03, "Second Name").end();
    TrackBuilder second;
    // The reader has to step over the system exclusive event by its length of 2 to find the
    // marker. A lone loopEnd in a later track is enough.
    second.meta(0, 0x03, "Other Track").event(0, {0xF0, 0x02, 0x7E, 0xF7}).meta(3, 0x06, "loopEnd").end();
    const SongFacts facts = factsOf(midiFile({first, second}));
    EXPECT_EQ(facts.trackName, "Title One");
    EXPECT_TRUE(facts.hasLoopMarkers);

    TrackBuilder unnamed;
    // Markers must match to the letter: neither the lower-case spelling nor the one with a
    // trailing blank counts.
    unnamed.meta(0, 0x06, "loopstart").meta(0, 0x06, "loopStart ").end();
    // A name in the second track does not stand in for one missing from the first.
    const SongFacts none = factsOf(midiFile({unnamed, second}));
    EXPECT_EQ(none.trackName, "");
    EXPECT_TRUE(none.hasLoopMarkers);
    EXPECT_FALSE(factsOf(midiFile({unnamed})).hasLoopMarkers);
    EXPECT_TRUE(factsOf(loopingSong()).hasLoopMarkers);
}

TEST(RenderSongFacts, ARiffWrappedSongIsRead)
{
    // Both size fields of the wrapper are zero, so the song must be found without relying on them.
    std::vector<uint8_t> bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a', 0, 0, 0, 0};
    const std::vector<uint8_t> song = releasedNoteSong("Wrapped");
    bytes.insert(bytes.end(), song.begin(), song.end());
    EXPECT_EQ(factsOf(bytes).trackName, "Wrapped");
}

TEST(RenderSongFacts, BrokenBytesGiveWhatTheyHold)
{
    const std::vector<uint8_t> song = releasedNoteSong("Cut");
    // Every cut of a good file, and a length field far beyond the bytes.
    for (size_t size = 0; size <= song.size(); ++size) {
        const std::vector<uint8_t> cut(song.begin(), song.begin() + static_cast<long>(size));
        const SongFacts facts = factsOf(cut);
        // A cut inside the name may leave its beginning, such as "C" or "Cu", but never other
        // text.
        EXPECT_TRUE(facts.trackName.empty() || facts.trackName == "Cut" || std::string("Cut").rfind(facts.trackName, 0) == 0);
    }
    std::vector<uint8_t> huge = song;
    // The header chunk takes 14 bytes and the track's tag 4, so byte 18 is the top byte of the
    // big-endian length, which now claims over two billion bytes.
    huge[18] = 0x7F;  // the track's length
    EXPECT_EQ(factsOf(huge).trackName, "Cut");
    TrackBuilder longName;
    // The four length bytes decode, seven bits each, to 33554431, yet one byte of text follows.
    // Such a name is dropped whole.
    longName.event(0, {0xFF, 0x03, 0x8F, 0xFF, 0xFF, 0x7F, 'x'});
    EXPECT_EQ(factsOf(midiFile({longName})).trackName, "");
    TrackBuilder dataFirst;
    // Data bytes with no earlier status cannot be measured, so the name behind them is not
    // reached.
    dataFirst.event(0, {0x40, 0x40}).meta(0, 0x03, "after").end();
    EXPECT_EQ(factsOf(midiFile({dataFirst})).trackName, "");
    EXPECT_EQ(factsOf({'M', 'T', 'h', 'd'}).trackName, "");
}

TEST(RenderSongFacts, NamesBecomeTidyUtf8)
{
    struct Case {
        std::string bytes;
        std::string text;
    };
    // The literal is split before "c" because a hex escape would take that letter as a further
    // digit. The explicit 7 keeps the bytes behind the embedded zero in the input.
    const std::vector<Case> cases = {
        {"Caf\xc3\xa9", "Caf\xc3\xa9"},           // UTF-8 stays
        {"Caf\xe9", "Caf\xc3\xa9"},               // Latin-1 is converted
        {"a\tb\x01" "c", "a b c"},                // control characters become spaces
        {std::string("cut\0off", 7), "cut"},      // a zero byte ends the text
        {"  \x7f ", ""},
        {"\xc3", "\xc3\x83"},                     // a broken sequence is Latin-1
    };
    for (const Case& c : cases) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
        EXPECT_EQ(textAsUtf8(bytes, c.bytes.size()), c.text) << c.bytes;
    }
    // Text is capped at 200 bytes.
    const std::string longText(500, 'n');
    EXPECT_EQ(textAsUtf8(reinterpret_cast<const uint8_t*>(longText.data()), longText.size()).size(), 200u);
}

TEST(RenderNaming, OutputsAreNamedAfterTheirInputs)
{
    struct Case {
        std::string input;
        std::string folder;
        std::string output;
    };
    // Only the last extension is replaced. A dot in a folder's name or at the start of a file's
    // name begins no extension.
    const std::vector<Case> cases = {
        {"song.mid", "", "song.flac"},
        {"music/song.mid", "", "music/song.flac"},
        {"music/song.mid", "out", "out/song.flac"},
        {"music/song.mid", "out/", "out/song.flac"},
        {"/a/b.c/song", "", "/a/b.c/song.flac"},
        {"music/.hidden", "", "music/.hidden.flac"},
        {"two.dots.mid", "/x", "/x/two.dots.flac"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outputPathFor(c.input, c.folder, "flac"), c.output) << c.input;
    EXPECT_EQ(folderOf("song.mid"), ".");
    EXPECT_EQ(folderOf("/song.mid"), "/");
    EXPECT_EQ(folderOf("a/b/song.mid"), "a/b");
}
