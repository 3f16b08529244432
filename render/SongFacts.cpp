/*
 * Walks the chunks of a MIDI file, checking each length against the bytes present. readSongFacts
 * steps over a RIFF wrapping, checks the header and gives each track's bytes to scanTrack, which
 * moves a TrackScan through them and fills in the one SongFacts that the tracks share. The name
 * can come only from the first track, the loop flag from any. Data that does not fit ends the walk
 * of a track or of the file, and what was found before it is kept.
 */
#include "render/SongFacts.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "render/Utf8.h"

namespace {

constexpr size_t HeaderBytes = 14;
constexpr size_t ChunkHeaderBytes = 8;
constexpr size_t RiffBlockBytes = 20;  // "RIFF", size, "RMID", "data", size: then "MThd"
constexpr uint8_t MetaTrackName = 0x03;
constexpr uint8_t MetaMarker = 0x06;
constexpr size_t MaxTitleBytes = 200;

// One track's bytes, read event by event; every read is checked against the end.
struct TrackScan {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool byte(uint8_t& value)
    {
        if (at >= size)
            return false;
        value = data[at++];
        return true;
    }

    bool skip(uint64_t count)
    {
        // Compared with what is left, not added to `at`, since a huge count could overflow the
        // sum. `at` never passes `size`, so the subtraction cannot wrap.
        if (count > size - at)
            return false;
        at += static_cast<size_t>(count);
        return true;
    }

    // Seven bits a byte, highest first, with the top bit set while more follow: 0x81 0x48 gives
    // 128 + 72 = 200. Four bytes at most keep the value below 2^28.
    bool variableLength(uint64_t& value)
    {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            uint8_t b = 0;
            if (!byte(b))
                return false;
            value = value << 7 | (b & 0x7F);
            if (!(b & 0x80))
                return true;
        }
        return true;  // a fifth continuation byte is read as the next event's
    }
};

uint32_t bigEndian32(const uint8_t* bytes)
{
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

// Data bytes after a status byte (running status included).
size_t dataBytesOf(uint8_t status)
{
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
        return 1;
    case 0xF0:
        return status == 0xF2 ? 2 : status == 0xF3 ? 1 : 0;
    default:
        return 2;
    }
}

// The cursor is a copy, so a track left early does not shift the next one: readSongFacts moves on
// by the chunk's length, however much was read here.
void scanTrack(TrackScan track, bool first, SongFacts& facts)
{
    bool named = false;
    uint8_t runningStatus = 0;
    while (track.at < track.size) {
        uint64_t delta = 0;
        uint8_t status = 0;
        if (!track.variableLength(delta) || !track.byte(status))
            return;
        if (status == 0xFF) {
            uint8_t type = 0;
            uint64_t length = 0;
            if (!track.byte(type) || !track.variableLength(length))
                return;
            const size_t start = track.at;
            if (!track.skip(length))
                return;
            const std::string_view text(reinterpret_cast<const char*>(track.data + start), static_cast<size_t>(length));
            if (type == MetaMarker && (text == "loopStart" || text == "loopEnd"))
                facts.hasLoopMarkers = true;
            // `named` is kept apart from the text because a first name that trims to nothing still
            // counts, and a later one does not replace it.
            if (type == MetaTrackName && first && !named) {
                facts.trackName = textAsUtf8(track.data + start, static_cast<size_t>(length));
                named = true;
            }
            // End of track: whatever follows in the chunk is not read as events.
            if (type == 0x2F)
                return;
            continue;
        }
        // System exclusive data carries its own length and is jumped over in one step, leaving the
        // running status as it was.
        if (status == 0xF0 || status == 0xF7) {
            uint64_t length = 0;
            if (!track.variableLength(length) || !track.skip(length))
                return;
            continue;
        }
        size_t data = 0;
        if (status < 0x80) {
            // A data byte before any channel status belongs to no known message, so the next
            // event's start cannot be found.
            if (runningStatus == 0)
                return;
            // The running status is 0x80 to 0xEF, for which dataBytesOf gives 1 or 2, so this
            // never goes below 0: 0x90 leaves one byte to skip, 0xC0 none.
            data = dataBytesOf(runningStatus) - 1;  // this byte was the first
        } else {
            if (status < 0xF0)
                runningStatus = status;
            data = dataBytesOf(status);
        }
        if (!track.skip(data))
            return;
    }
}

bool validUtf8(const uint8_t* bytes, size_t size)
{
    for (size_t i = 0; i < size;) {
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        const size_t length = utf8SequenceLength(bytes + i, size - i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

} // namespace

std::string textAsUtf8(const uint8_t* bytes, size_t size)
{
    if (const void* zero = std::memchr(bytes, 0, size))
        size = static_cast<size_t>(static_cast<const uint8_t*>(zero) - bytes);
    // Decided once for the whole text, after the cut at the zero byte: a single invalid byte makes
    // all of it Latin-1, so the two readings are never mixed.
    const bool utf8 = validUtf8(bytes, size);
    std::string text;
    // The limit is tested between characters, so none is split, and the last may run past it.
    for (size_t i = 0; i < size && text.size() < MaxTitleBytes;) {
        const uint8_t b = bytes[i];
        if (b < 0x20 || b == 0x7F) {
            text += ' ';
            ++i;
        } else if (b < 0x80) {
            text += static_cast<char>(b);
            ++i;
        } else if (utf8) {
            const size_t length = utf8SequenceLength(bytes + i, size - i);
            text.append(reinterpret_cast<const char*>(bytes + i), length);
            i += length;
        } else {
            // Latin-1 codes are Unicode code points, and those from 0x80 to 0xFF take two bytes:
            // 0xE9 becomes 0xC3 0xA9.
            text += static_cast<char>(0xC0 | b >> 6);
            text += static_cast<char>(0x80 | (b & 0x3F));
            ++i;
        }
    }
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

SongFacts readSongFacts(const uint8_t* bytes, size_t size)
{
    SongFacts facts;
    size_t at = 0;
    // Repeats while another RIFF block follows. The minimum keeps `at` from passing `size` when
    // fewer than 20 bytes are left, or `size - at` below would wrap.
    while (size - at >= HeaderBytes && std::memcmp(bytes + at, "RIFF", 4) == 0)
        at += std::min(RiffBlockBytes, size - at);
    // The tag and the header's length of 6 are compared together, so a header of another length
    // gives empty facts.
    if (size - at < HeaderBytes || std::memcmp(bytes + at, "MThd\0\0\0\6", 8) != 0)
        return facts;
    const uint32_t tracks = (uint32_t{bytes[at + 10]} << 8) | bytes[at + 11];
    at += HeaderBytes;
    for (uint32_t i = 0; i < tracks && size - at >= ChunkHeaderBytes; ++i) {
        // A chunk of another kind ends the reading; it is not stepped over.
        if (std::memcmp(bytes + at, "MTrk", 4) != 0)
            return facts;
        // A track that claims 1000 bytes with 300 left is scanned as 300.
        const uint64_t length = std::min<uint64_t>(bigEndian32(bytes + at + 4), size - at - ChunkHeaderBytes);
        at += ChunkHeaderBytes;
        scanTrack(TrackScan{bytes + at, static_cast<size_t>(length)}, i == 0, facts);
        at += static_cast<size_t>(length);
    }
    return facts;
}
