/*
 * Decodes MIDI events and applies them to a Sequencer. For a track, interpretEvent resolves the
 * status byte at the track's cursor and hands the rest to the system exclusive, meta or channel
 * message reader, each of which leaves the cursor after the event or, if it is cut off, at the end
 * of the data. Channel messages end in playChannelMessage, which needs no track and so can also be
 * called directly. Controllers, pressure and bend first store their value in the channel or its
 * notes, then refresh the sounding notes. A negative runningStatus marks a track that has ended.
 */
#include "midi/EventInterpreter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string_view>

#include "player/Sequencer.h"
#include "fm/VoiceAllocation.h"
#include "fm/banks/BankTable.h"
#include "midi/MessageLength.h"
#include "midi/VariableLength.h"

namespace {

constexpr uint32_t FirstPercussionSlot = 128;
constexpr size_t PrintedTextLimitBytes = 512;  // more than a log line can show

constexpr uint8_t MetaText = 0x01;
constexpr uint8_t MetaMarker = 0x06;
constexpr uint8_t MetaEndOfTrack = 0x2F;
constexpr uint8_t MetaTempo = 0x51;

constexpr uint32_t BendCentre = 8192;
// Divides a data entry in semitones into semitones per bend unit: an entry of 2 gives 2 / 8192, so
// the lowest bend, -8192, lowers the pitch by 2 semitones.
constexpr double BendUnitsPerSemitone = 8192.0;
constexpr double DefaultVibratoSpeed = 31.41592653;  // radians per second
constexpr double VibratoDepthStep = 0.0015;          // semitones per modulation unit and value step

// Parameter numbers here are MSB * 256 + LSB, not the 7-bit packing of MIDI, so 0x0108 means MSB 1
// and LSB 8.
constexpr uint32_t RpnBendSensitivity = 0x0000;
constexpr uint32_t NrpnVibratoSpeed = 0x0108;
constexpr uint32_t NrpnVibratoDepth = 0x0109;
constexpr uint32_t NrpnVibratoDelay = 0x010A;

// One track's bytes with the cursor reading them. Every read checks the end of the buffer.
struct TrackReader {
    const std::vector<uint8_t>& data;
    // A reference to the sequencer's own cursor: whatever is read here stays consumed for the next
    // event.
    TrackCursor& cursor;

    bool byte(uint8_t& value)
    {
        if (cursor.position >= data.size())
            return false;
        value = data[cursor.position++];
        return true;
    }

    // All or nothing: on failure the cursor stays put. The count is compared with what remains,
    // not added to the position first, so a huge length from the file cannot wrap around and pass.
    bool skip(uint32_t count)
    {
        const size_t remaining = cursor.position < data.size() ? data.size() - cursor.position : 0;
        if (count > remaining)
            return false;
        cursor.position += count;
        return true;
    }

    // An event cut off by the end of the track is dropped; the scheduler then ends the track.
    void cutOff()
    {
        cursor.position = static_cast<uint32_t>(data.size());
    }
};

// Only the next position is held across the call, so refreshNote may remove the note it is given
// but must leave the following one in place.
void refreshAllNotes(Sequencer& sequencer, uint32_t k, uint32_t flags)
{
    auto& notes = sequencer.channels[k].activeNotes;
    for (auto it = notes.begin(); it != notes.end();) {
        const uint8_t note = it->first;
        it = std::next(it);  // the refresh may erase this note
        refreshNote(sequencer, k, note, flags);
    }
}

// Pan has three positions: 0 to 31 sets one output bit, 96 and up the other, and the middle, such
// as 64, sets both.
uint8_t panBitsFor(uint32_t value)
{
    if (value < 32)
        return 0x10;
    if (value < 96)
        return 0x30;
    return 0x20;
}

// Higher values give slower vibrato: 1 gives a factor of 62.5, 50 gives 1.25 and 127 about 1/3.
// Zero is handled apart to avoid a division by zero, and 64 gives exactly 1, where the formula
// would give 0.977.
double vibratoSpeedFor(uint32_t value)
{
    double factor = 1.0;
    if (value == 0)
        factor = 62.5;
    else if (value < 100 && value != 64)
        factor = 62.5 / value;
    else if (value >= 100)
        factor = 1.0 / (0.051153846 * value - 3.4965385);
    return factor * DefaultVibratoSpeed;
}

// The delay grows exponentially and is cut to whole milliseconds: values up to 19 give 0, 64 gives
// 33 and 127 about 5 seconds.
int32_t vibratoDelayMsFor(uint32_t value)
{
    if (value == 0)
        return 0;
    return static_cast<int32_t>(std::exp(0.0795 * value) * 0.2092);
}

void printParameter(Sequencer& sequencer, const MidiChannelState& channel, uint32_t k, uint32_t value,
                    char byteName)
{
    sequencer.screenLog.printLine("%s %04X <- %d (%cSB) (ch %u)", channel.paramIsNrpn ? "NRPN" : "RPN",
                                  channel.paramMsb * 256u + channel.paramLsb, static_cast<int>(value), byteName,
                                  k);
}

// Applies the value to the parameter selected last. RPN and NRPN share one number pair, so the
// flag has to be tested along with the number.
void dataEntry(Sequencer& sequencer, uint32_t k, uint32_t value)
{
    MidiChannelState& channel = sequencer.channels[k];
    const uint32_t parameter = channel.paramMsb * 256u + channel.paramLsb;
    if (!channel.paramIsNrpn && parameter == RpnBendSensitivity)
        channel.bendSensitivity = value / BendUnitsPerSemitone;
    else if (channel.paramIsNrpn && parameter == NrpnVibratoSpeed)
        channel.vibratoSpeed = vibratoSpeedFor(value);
    else if (channel.paramIsNrpn && parameter == NrpnVibratoDepth)
        channel.vibratoDepth = (static_cast<int>(value) - 64) * VibratoDepthStep;
    else if (channel.paramIsNrpn && parameter == NrpnVibratoDelay)
        channel.vibratoDelayMs = vibratoDelayMsFor(value);
    else
        printParameter(sequencer, channel, k, value, 'M');
}

// Defaults come from a freshly built channel state, so they are defined in one place. Patch, bank,
// selected parameter and bend sensitivity keep their values.
void resetAllControllers(Sequencer& sequencer, uint32_t k)
{
    MidiChannelState& channel = sequencer.channels[k];
    const MidiChannelState initial;
    channel.bend = initial.bend;
    channel.volume = initial.volume;
    channel.expression = initial.expression;
    channel.sustain = initial.sustain;
    channel.vibratoSpeed = initial.vibratoSpeed;
    channel.modulation = initial.modulation;
    channel.panBits = initial.panBits;
    channel.vibratoDepth = initial.vibratoDepth;
    channel.vibratoDelayMs = initial.vibratoDelayMs;
    channel.portamento = initial.portamento;
    sequencer.screenLog.printLine("Portamento %u: %u (unimplemented)", k, 0u);
    // Must follow the assignments above, so that the sounding notes pick up the reset values.
    refreshAllNotes(sequencer, k, Pan | Volume | Pitch);
    releaseSustainedNotes(sequencer, static_cast<int>(k), -1);
}

void controlChange(Sequencer& sequencer, uint32_t k, uint32_t controller, uint32_t value)
{
    MidiChannelState& channel = sequencer.channels[k];
    const uint8_t byte = static_cast<uint8_t>(value);
    switch (controller) {
    case 0:
        channel.bankMsb = byte;
        break;
    case 1:
        channel.modulation = byte;  // the playback loop's vibrato step reads it
        break;
    case 5:
        // Controller 5 sets the upper seven bits and 37 the lower seven, each keeping the other's
        // half: 2 and then 5 give 2 * 128 + 5 = 261.
        channel.portamento = static_cast<uint16_t>((channel.portamento & 0x7F) | (value << 7));
        sequencer.screenLog.printLine("Portamento %u: %u (unimplemented)", k, uint32_t{channel.portamento});
        break;
    case 6:
        dataEntry(sequencer, k, value);
        break;
    case 7:
        channel.volume = byte;
        refreshAllNotes(sequencer, k, Volume);
        break;
    case 10:
        channel.panBits = panBitsFor(value);
        refreshAllNotes(sequencer, k, Pan);
        break;
    case 11:
        channel.expression = byte;
        refreshAllNotes(sequencer, k, Volume);
        break;
    case 32:
        channel.bankLsb = byte;
        break;
    case 37:
        channel.portamento = static_cast<uint16_t>(value | (channel.portamento & 0x3F80));
        sequencer.screenLog.printLine("Portamento %u: %u (unimplemented)", k, uint32_t{channel.portamento});
        break;
    case 38:
        // The fine byte is only printed; the value set through controller 6 stands.
        printParameter(sequencer, channel, k, value, 'L');
        break;
    case 64:
        channel.sustain = byte;
        // Held notes are released only at exactly 0; any other value leaves them held.
        if (value == 0)
            releaseSustainedNotes(sequencer, static_cast<int>(k), -1);
        break;
    // Accepted without effect, and listed so that they do not reach the log line of the default
    // case.
    case 65:
    case 91:
    case 92:
    case 93:
    case 94:
    case 95:
    case 113:
        break;
    // Each half of the number can arrive first, as the other is kept: 99 with 1, then 98 with 8,
    // selects 0x0108 for the next data entry.
    case 98:
        channel.paramLsb = byte;
        channel.paramIsNrpn = 1;
        break;
    case 99:
        channel.paramMsb = byte;
        channel.paramIsNrpn = 1;
        break;
    case 100:
        channel.paramLsb = byte;
        channel.paramIsNrpn = 0;
        break;
    case 101:
        channel.paramMsb = byte;
        channel.paramIsNrpn = 0;
        break;
    case 121:
        resetAllControllers(sequencer, k);
        break;
    case 123:
        refreshAllNotes(sequencer, k, Off);
        break;
    default:
        sequencer.screenLog.printLine("Ctrl %d <- %d (ch %u)", static_cast<int>(controller),
                                      static_cast<int>(value), k);
        break;
    }
}

// Bank select does not change the instrument; it is only reported, once per combination. The keys
// cannot collide: MSB 1 with instrument 5 gives 261, while LSB keys are multiples of 65536.
void reportBanks(Sequencer& sequencer, uint32_t k, uint32_t midiInstrument)
{
    const MidiChannelState& channel = sequencer.channels[k];
    if (channel.bankMsb != 0 && sequencer.reportedBanks.insert(channel.bankMsb * 256u + midiInstrument))
        sequencer.screenLog.printLine("[%u]Bank %u undefined, patch=%c%u", k, uint32_t{channel.bankMsb},
                                      midiInstrument >= FirstPercussionSlot ? 'P' : 'M', midiInstrument & 0x7F);
    if (channel.bankLsb != 0 && sequencer.reportedBanks.insert(channel.bankLsb * 65536u))
        sequencer.screenLog.printLine("[%u]Bank lsb %u undefined", k, uint32_t{channel.bankLsb});
}

void noteOnOrOff(Sequencer& sequencer, uint32_t k, bool noteOn, uint32_t key, uint32_t velocity)
{
    // A repeated note-on ends the earlier note first.
    if (findActiveNote(sequencer, k, key))
        refreshNote(sequencer, k, key, Off);
    // A note-off, or a note-on with velocity 0, is complete here, since the earlier note has just
    // been ended.
    if (!noteOn || velocity == 0)
        return;

    const uint32_t midiInstrument = slotForEvent(k, sequencer.channels[k].patch, key);
    // A key byte above 127 on the percussion channel names no bank slot.
    if (midiInstrument >= SlotCount || sequencer.selectedBank >= BankCount)
        return;
    reportBanks(sequencer, k, midiInstrument);
    const uint16_t instrumentIndex = sequencer.banks.instrumentFor(sequencer.selectedBank, midiInstrument);
    if (instrumentIndex >= sequencer.banks.entryCount)
        return;
    // Tested after the note-off handling, so notes already sounding on a muted channel can still
    // be ended.
    if (sequencer.mutedChannels >> k & 1) {
        // A muted note still starts the song's clock where it would have sounded.
        sequencer.currentPosition.started = true;
        return;
    }
    // The tone played can differ from the key; later messages still find the note by its key.
    const int tone = mappedNote(sequencer.banks.entries[instrumentIndex], static_cast<int>(key));
    startNote(sequencer, k, key, velocity, midiInstrument, instrumentIndex, tone);
}

void metaEvent(Sequencer& sequencer, TrackReader& reader)
{
    uint8_t type = 0;
    uint32_t length = 0;
    if (!reader.byte(type) || !readVariableLength(reader.data, reader.cursor.position, length)) {
        reader.cutOff();
        return;
    }
    const uint32_t start = reader.cursor.position;
    // Moving past the payload first means unknown types are skipped correctly, and success proves
    // that all length bytes at start can be read below.
    if (!reader.skip(length)) {
        reader.cutOff();
        return;
    }
    const uint8_t* text = reader.data.data() + start;

    switch (type) {
    case MetaEndOfTrack:
        // Marks the track as ended; interpretEvent then ignores it.
        reader.cursor.runningStatus = -1;
        return;
    case MetaTempo: {
        uint32_t microseconds = 0;
        // The tempo is big-endian: 07 A1 20 gives 500000 microseconds per quarter note, which
        // tempoFactor turns into seconds per tick.
        for (uint32_t i = 0; i < length; ++i)
            microseconds = (microseconds << 8) | text[i];
        sequencer.secondsPerTick = microseconds * sequencer.tempoFactor;
        return;
    }
    // The text must match exactly. Only a request flag is raised here, and the marker is still
    // printed like other text.
    case MetaMarker: {
        const std::string_view marker(reinterpret_cast<const char*>(text), length);
        if (marker == "loopStart")
            sequencer.loopStartRequested = true;
        else if (marker == "loopEnd")
            sequencer.loopEndRequested = true;
        break;
    }
    default:
        if (type < MetaText || type > MetaMarker)
            return;
        break;
    }
    if (!sequencer.screenLog.shown)
        return;
    // Up to the first zero byte, as a C string would end; copied on the stack, not the heap.
    char printed[PrintedTextLimitBytes + 1];
    // The payload has no ending zero of its own, so the copy is limited to leave room for one.
    const size_t shown = std::min<size_t>(length, PrintedTextLimitBytes);
    std::memcpy(printed, text, shown);
    printed[shown] = '\0';
    sequencer.screenLog.printLine("Meta %d: %s", static_cast<int>(type), printed);
}

void sysExEvent(Sequencer& sequencer, TrackReader& reader, uint8_t status)
{
    uint32_t length = 0;
    if (!readVariableLength(reader.data, reader.cursor.position, length) || !reader.skip(length)) {
        reader.cutOff();
        return;
    }
    logSysEx(sequencer, status, length);
}

// Channel and remaining system messages, with the status already resolved.
void channelMessage(Sequencer& sequencer, TrackReader& reader, uint8_t status)
{
    // Zeroed so that a message with one data byte passes 0 as its second.
    uint8_t data[2] = {};
    const uint32_t count = channelDataBytes(status);
    for (uint32_t i = 0; i < count; ++i) {
        if (!reader.byte(data[i])) {
            reader.cutOff();
            return;
        }
    }
    // The tap hears a channel message before it is played, and only once all its data bytes have
    // been read.
    if (sequencer.messageTap && status < 0xF0)
        sequencer.messageTap(sequencer.messageTapUser, status, data[0], data[1]);
    playChannelMessage(sequencer, status, data[0], data[1]);
}

} // namespace

void playChannelMessage(Sequencer& sequencer, uint8_t status, uint8_t first, uint8_t second)
{
    const uint32_t k = status & 0x0Fu;
    switch (status & 0xF0) {
    case 0x80:
    case 0x90:
        noteOnOrOff(sequencer, k, (status & 0xF0) == 0x90, first, second);
        return;
    case 0xA0:
        // Key pressure replaces the velocity of the sounding note; without such a note it does
        // nothing.
        if (ActiveNote* note = findActiveNote(sequencer, k, first)) {
            note->velocity = second;
            refreshNote(sequencer, k, first, Volume);
        }
        return;
    case 0xB0:
        controlChange(sequencer, k, first, second);
        return;
    case 0xC0:
        sequencer.channels[k].patch = first;  // sounding notes keep their instrument
        return;
    case 0xD0:
        // All velocities are set before any refresh, because a refresh may erase notes from the
        // container being walked.
        for (auto& [note, active] : sequencer.channels[k].activeNotes)
            active.velocity = first;
        refreshAllNotes(sequencer, k, Volume);
        return;
    case 0xE0: {
        MidiChannelState& channel = sequencer.channels[k];
        // The first byte holds the low seven bits: 0 and 64 give 0, 127 and 127 give 8191. Both
        // terms are made signed before subtracting, so downward bends come out negative.
        const int value = static_cast<int>(first + 128u * second) - static_cast<int>(BendCentre);
        channel.bend = value * channel.bendSensitivity;
        refreshAllNotes(sequencer, k, Pitch);
        return;
    }
    default:
        return;  // 0xF1, 0xF4-0xF6, 0xF8-0xFE carry no data
    }
}

void logSysEx(Sequencer& sequencer, uint8_t status, uint32_t length)
{
    sequencer.screenLog.printLine("SysEx %02X: %u bytes", static_cast<unsigned>(status), length);
}

// Handles one event per call. The cursor must already stand on the event itself, past its delta
// time, which is not read here.
void interpretEvent(Sequencer& sequencer, uint32_t track)
{
    if (track >= sequencer.trackData.size() || track >= sequencer.currentPosition.trackCursors.size())
        return;
    TrackReader reader{sequencer.trackData[track], sequencer.currentPosition.trackCursors[track]};
    TrackCursor& cursor = reader.cursor;
    if (cursor.runningStatus < 0)
        return;

    uint8_t status = 0;
    // Running out of bytes ends the track just as an end-of-track event does.
    if (!reader.byte(status)) {
        cursor.runningStatus = -1;
        return;
    }
    if (status == 0xF0 || status == 0xF7) {
        sysExEvent(sequencer, reader, status);
        return;
    }
    if (status == 0xFF) {
        metaEvent(sequencer, reader);
        return;
    }
    // After 90 3C 64, the bytes 3E 64 are another note-on: 3E is below 0x80, so the cursor steps
    // back and channelMessage reads it again as data.
    if (status < 0x80) {
        // A data byte: it belongs to a message of the running status.
        --cursor.position;
        status = static_cast<uint8_t>(cursor.runningStatus | 0x80);
    }
    if (status == 0xF3 || status == 0xF2) {
        if (!reader.skip(status == 0xF3 ? 1 : 2))
            reader.cutOff();
        return;
    }
    // Stored only on this path, so system exclusive and meta events in between do not disturb a
    // run of channel messages.
    cursor.runningStatus = status;
    channelMessage(sequencer, reader, status);
}
