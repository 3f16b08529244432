/*
 * Builds MIDI files from the inside out, with plain byte strings that are joined by +. Event
 * builders give an event without its delta, at() puts the delta in front, and song() wraps
 * finished track bodies in chunks behind a header. Values are not checked, so tests can also build
 * malformed input.
 */
#pragma once
#include <cstdint>
#include <string>

// Builders for small Standard MIDI Files held as byte strings.
namespace midibytes {

using Bytes = std::string;

// Takes ints so that values above 127 need no cast at the call; the low eight bits are kept.
inline Bytes bytes(std::initializer_list<int> values)
{
    Bytes out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

inline Bytes be16(uint32_t v)
{
    return bytes({static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)});
}

inline Bytes be32(uint32_t v)
{
    return be16(v >> 16) + be16(v & 0xFFFF);
}

inline Bytes vlq(uint32_t value)
{
    // The last byte is made first, without the top bit; higher groups of seven bits go in front
    // with it set. So 128 becomes 0x81 0x00, and 0 still gives one byte.
    Bytes out(1, static_cast<char>(value & 0x7F));
    for (value >>= 7; value; value >>= 7)
        out.insert(out.begin(), static_cast<char>(0x80 | (value & 0x7F)));
    return out;
}

inline Bytes header(uint32_t tracks, uint32_t division, uint32_t format = 1)
{
    // The track count is written as given, whatever follows, and 6 is the size of the three 16-bit
    // fields.
    return "MThd" + be32(6) + be16(format) + be16(tracks) + be16(division);
}

inline Bytes track(const Bytes& body)
{
    return "MTrk" + be32(static_cast<uint32_t>(body.size())) + body;
}

inline const Bytes EndOfTrack = bytes({0xFF, 0x2F, 0x00});

// An event preceded by its delta time.
inline Bytes at(uint32_t delta, const Bytes& event)
{
    return vlq(delta) + event;
}

inline Bytes song(std::initializer_list<Bytes> trackBodies, uint32_t division = 96, uint32_t format = 1)
{
    // Bodies are taken as they are: one that needs an End of Track must contain it.
    Bytes out = header(static_cast<uint32_t>(trackBodies.size()), division, format);
    for (const Bytes& body : trackBodies)
        out += track(body);
    return out;
}

// The usual RIFF wrapping: RIFF size RMID, then a data chunk with the MIDI file.
inline Bytes riff(const Bytes& midi)
{
    auto le32 = [](uint32_t v) {
        return bytes({static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                      static_cast<int>((v >> 16) & 0xFF), static_cast<int>(v >> 24)});
    };
    // The 12 counts the bytes between the RIFF size and the MIDI data: RMID, data and the inner
    // size.
    return "RIFF" + le32(static_cast<uint32_t>(midi.size() + 12)) + "RMID" + "data" +
           le32(static_cast<uint32_t>(midi.size())) + midi;
}

// A meta event without its delta.
inline Bytes meta(int type, const Bytes& data)
{
    return bytes({0xFF, type}) + vlq(static_cast<uint32_t>(data.size())) + data;
}

inline Bytes noteOn(int channel, int key, int velocity)
{
    return bytes({0x90 | channel, key, velocity});
}

inline Bytes noteOff(int channel, int key, int velocity = 0x40)
{
    return bytes({0x80 | channel, key, velocity});
}

inline Bytes control(int channel, int controller, int value)
{
    return bytes({0xB0 | channel, controller, value});
}

} // namespace midibytes
