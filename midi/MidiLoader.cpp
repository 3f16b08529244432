#include "midi/MidiLoader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "player/Sequencer.h"
#include "midi/TrackScheduler.h"
#include "midi/VariableLength.h"

namespace {

constexpr size_t FileHeaderBytes = 14;
constexpr size_t ChunkHeaderBytes = 8;
constexpr size_t RiffSkipBytes = 6;  // after a 14-byte RIFF block: lands on "MThd" in the usual layout
constexpr size_t ReadChunkBytes = size_t{1} << 20;
constexpr uint64_t UnknownRemaining = std::numeric_limits<uint64_t>::max();

// The file's bytes, from an open file or from memory, with the count of bytes taken, so that no
// length field is trusted further than the bytes the source really holds.
struct MidiByteSource {
    FILE* file = nullptr;
    const uint8_t* memory = nullptr;
    uint64_t offset = 0;
    bool sizeKnown = false;
    uint64_t size = 0;

    static MidiByteSource ofFile(FILE* opened)
    {
        MidiByteSource source;
        source.file = opened;
        // A pipe cannot tell its size; its reads are still bounded by what arrives.
        if (std::fseek(opened, 0, SEEK_END) == 0) {
            const long end = std::ftell(opened);
            source.sizeKnown = end >= 0;
            source.size = source.sizeKnown ? static_cast<uint64_t>(end) : 0;
        }
        std::rewind(opened);
        return source;
    }

    static MidiByteSource ofMemory(const uint8_t* data, size_t size)
    {
        MidiByteSource source;
        source.memory = data;
        source.sizeKnown = true;
        source.size = data ? size : 0;
        return source;
    }

    size_t read(uint8_t* destination, size_t count)
    {
        size_t got = 0;
        if (file) {
            got = std::fread(destination, 1, count, file);
        } else {
            got = static_cast<size_t>(std::min<uint64_t>(count, remaining()));
            if (got)
                std::memcpy(destination, memory + offset, got);
        }
        offset += got;
        return got;
    }

    uint64_t remaining() const
    {
        if (!sizeKnown)
            return UnknownRemaining;
        return size > offset ? size - offset : 0;
    }
};

uint32_t bigEndian16(const uint8_t* bytes)
{
    return (uint32_t{bytes[0]} << 8) | bytes[1];
}

uint32_t bigEndian32(const uint8_t* bytes)
{
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

// Reads up to length bytes; the buffer grows with what really arrives, never with the field.
void readTrackData(MidiByteSource& reader, uint32_t length, std::vector<uint8_t>& data)
{
    const uint64_t wanted = std::min<uint64_t>(length, reader.remaining());
    if (reader.sizeKnown)
        data.reserve(static_cast<size_t>(wanted));
    uint64_t got = 0;
    while (got < wanted) {
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(wanted - got, ReadChunkBytes));
        data.resize(static_cast<size_t>(got) + chunk);
        const size_t n = reader.read(data.data() + got, chunk);
        got += n;
        if (n < chunk)
            break;
    }
    data.resize(static_cast<size_t>(got));
}

void positionAfterFirstDelta(const std::vector<uint8_t>& data, TrackCursor& cursor)
{
    uint32_t delta = 0;
    if (!readVariableLength(data, cursor.position, delta)) {
        // Empty, or cut off inside its first delta time: nothing to play.
        cursor.runningStatus = -1;
        return;
    }
    cursor.dueTick = std::min<uint32_t>(delta, std::numeric_limits<int32_t>::max());
}

MidiLoadStatus parseMidi(Sequencer& sequencer, MidiByteSource& reader)
{
    uint8_t header[FileHeaderBytes] = {};
    size_t headerBytes = reader.read(header, sizeof header);
    while (headerBytes == sizeof header && std::memcmp(header, "RIFF", 4) == 0) {
        uint8_t skipped[RiffSkipBytes];
        reader.read(skipped, sizeof skipped);
        headerBytes = reader.read(header, sizeof header);
    }
    // A header cut short by the end of the file is refused, even when its first bytes match.
    if (headerBytes < sizeof header || std::memcmp(header, "MThd\0\0\0\6", 8) != 0)
        return MidiLoadStatus::InvalidFormat;

    const uint32_t announcedTracks = bigEndian16(header + 10);
    const uint32_t division = bigEndian16(header + 12);
    // Every track needs its chunk header: a short file cannot hold more tracks than that.
    const uint32_t trackCount =
        static_cast<uint32_t>(std::min<uint64_t>(announcedTracks, reader.remaining() / ChunkHeaderBytes));

    sequencer.trackData.assign(trackCount, {});
    sequencer.currentPosition = PlaybackPosition{};
    sequencer.currentPosition.trackCursors.assign(trackCount, TrackCursor{});
    sequencer.loopEndRequested = false;
    sequencer.tempoFactor = division == 0 ? std::numeric_limits<double>::infinity() : 0.000001 / division;
    sequencer.secondsPerTick = sequencer.tempoFactor * 1000000.0;

    for (uint32_t i = 0; i < trackCount; ++i) {
        TrackCursor& cursor = sequencer.currentPosition.trackCursors[i];
        uint8_t chunk[ChunkHeaderBytes] = {};
        if (reader.read(chunk, sizeof chunk) < sizeof chunk) {
            // The file ended before this track: it and the ones after it stay empty.
            for (uint32_t rest = i; rest < trackCount; ++rest)
                sequencer.currentPosition.trackCursors[rest].runningStatus = -1;
            break;
        }
        if (std::memcmp(chunk, "MTrk", 4) != 0)
            return MidiLoadStatus::InvalidFormat;
        readTrackData(reader, bigEndian32(chunk + 4), sequencer.trackData[i]);
        positionAfterFirstDelta(sequencer.trackData[i], cursor);
    }

    startSchedule(sequencer);
    sequencer.loopStartRequested = true;
    return MidiLoadStatus::Loaded;
}

} // namespace

MidiLoadResult loadMidiFromFile(Sequencer& sequencer, const char* fileName)
{
    FILE* file = std::fopen(fileName, "rb");
    if (!file)
        return {MidiLoadStatus::Unreadable, errno};
    MidiByteSource source = MidiByteSource::ofFile(file);
    const MidiLoadStatus status = parseMidi(sequencer, source);
    std::fclose(file);
    return {status, 0};
}

MidiLoadResult loadMidiFromMemory(Sequencer& sequencer, const uint8_t* data, size_t size)
{
    MidiByteSource source = MidiByteSource::ofMemory(data, size);
    return {parseMidi(sequencer, source), 0};
}

bool loadMidiFile(Sequencer& sequencer, const char* fileName, const Console& console)
{
    const MidiLoadResult result = loadMidiFromFile(sequencer, fileName);
    if (result.status == MidiLoadStatus::Unreadable)
        printError(console, "%s: %s\n", fileName, std::strerror(result.systemError));
    else if (result.status == MidiLoadStatus::InvalidFormat)
        printError(console, "%s: Invalid format\n", fileName);
    return result.status == MidiLoadStatus::Loaded;
}
