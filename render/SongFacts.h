#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// What tonvex-render reads from a MIDI file's bytes itself: the first track's name (for the
// title) and whether the song carries loop markers. Any bytes: reads stay inside them, and a
// file cut short gives what its bytes hold.
struct SongFacts {
    std::string trackName;  // UTF-8, trimmed; empty when the first track names none
    bool hasLoopMarkers = false;
};

SongFacts readSongFacts(const uint8_t* bytes, size_t size);

// Text of unknown encoding as UTF-8: valid UTF-8 stays, anything else is read as Latin-1; control
// characters become spaces, the text ends at a zero byte and is trimmed.
std::string textAsUtf8(const uint8_t* bytes, size_t size);
