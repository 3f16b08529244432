/*
 * Condenses a MIDI stream into the last value of each lasting channel setting and writes those
 * values out again as a short series of messages. Heard bytes go through the parser, and each
 * completed message updates the channel it names. A replay compares every touched channel with a
 * fresh one and sends only the differences, in an order that makes the new synth arrive at the
 * same state. The values taken as fresh must therefore match both the defaults in the header and
 * what a newly opened synth starts with.
 */
#include "lv2/ChannelMemory.h"

namespace {

constexpr uint8_t DataEntry = 6;
constexpr uint8_t NrpnLsb = 98;
constexpr uint8_t NrpnMsb = 99;
constexpr uint8_t RpnLsb = 100;
constexpr uint8_t RpnMsb = 101;
constexpr uint8_t ResetAllControllers = 121;
constexpr uint32_t RpnBendRange = 0x0000;
constexpr uint32_t NrpnVibratoSpeed = 0x0108;
constexpr uint32_t NrpnVibratoDepth = 0x0109;
constexpr uint32_t NrpnVibratoDelay = 0x010A;
// Must equal the initial volume and expression in Channel: replay leaves out a level with this
// value.
constexpr uint8_t DefaultLevel = 100;

// One channel's messages, built up and sent in one call.
struct Messages {
    // Nothing checks the bounds in add. The longest replay of one channel is 77 bytes: 21 for the
    // bend and its ranges, 27 for vibrato, 6 for the parameter selection and 23 for the rest. A
    // new message in replay has to fit in what remains.
    uint8_t bytes[96];
    size_t size = 0;

    void add(uint8_t status, uint8_t first)
    {
        bytes[size++] = status;
        bytes[size++] = first;
    }
    void add(uint8_t status, uint8_t first, uint8_t second)
    {
        add(status, first);
        bytes[size++] = second;
    }
};

} // namespace

void ChannelMemory::clear()
{
    channels = {};
    // The parser is reset too, so half a message from before cannot join the bytes that follow.
    parser = MidiStreamParser{};
}

void ChannelMemory::hear(const uint8_t* bytes, size_t size)
{
    LiveMessage message;
    for (size_t i = 0; i < size; ++i)
        if (parser.feed(bytes[i], message))
            hearMessage(message);
}

void ChannelMemory::hearMessage(const LiveMessage& message)
{
    if (message.kind == LiveMessage::Kind::GmReset) {
        // The parser is left alone here, since it is in the middle of the stream that carried the
        // reset.
        channels = {};
        return;
    }
    if (message.kind != LiveMessage::Kind::Channel)
        return;
    // The low four bits are the channel and the high four the kind: B3 is a control change on
    // channel index 3.
    Channel& channel = channels[message.status & 0x0F];
    switch (message.status & 0xF0) {
    case 0xB0:
        controlChange(channel, message.first, message.second);
        return;
    case 0xC0:
        channel.program = message.first;
        channel.touched = true;
        return;
    case 0xE0:
        channel.bent = true;
        channel.bendLsb = message.first;
        channel.bendMsb = message.second;
        // A later change of range does not alter a bend already sent, so the range is stored with
        // it. For range 12, bend, range 2, this stays 12 while bendRange becomes 2.
        channel.rangeAtBend = channel.bendRange;
        channel.touched = true;
        return;
    default:
        return;  // notes and pressure change nothing that outlasts the notes
    }
}

void ChannelMemory::controlChange(Channel& channel, uint8_t controller, uint8_t value)
{
    channel.touched = true;
    switch (controller) {
    case 0:
        channel.bankMsb = value;
        return;
    case 1:
        channel.modulation = value;
        return;
    case DataEntry: {
        // Controllers 99 = 1 and 98 = 8 give 1 * 256 + 8 = 0x0108, so the next data entry is the
        // vibrato speed. Data for a parameter not listed is dropped.
        const uint32_t parameter = channel.parameterMsb * 256u + channel.parameterLsb;
        if (!channel.parameterIsNrpn && parameter == RpnBendRange)
            channel.bendRange = value;
        else if (channel.parameterIsNrpn && parameter == NrpnVibratoSpeed)
            channel.vibratoSpeed = value;
        else if (channel.parameterIsNrpn && parameter == NrpnVibratoDepth)
            channel.vibratoDepth = value;
        else if (channel.parameterIsNrpn && parameter == NrpnVibratoDelay)
            channel.vibratoDelay = value;
        return;
    }
    case 7:
        channel.volume = value;
        return;
    case 10:
        channel.pan = value;
        return;
    case 11:
        channel.expression = value;
        return;
    case 32:
        channel.bankLsb = value;
        return;
    case 64:
        channel.sustain = value;
        return;
    case NrpnLsb:
    case RpnLsb:
        // RPN and NRPN share the two number fields, and whichever controller came last decides the
        // kind.
        channel.parameterLsb = value;
        channel.parameterIsNrpn = controller == NrpnLsb;
        return;
    case NrpnMsb:
    case RpnMsb:
        channel.parameterMsb = value;
        channel.parameterIsNrpn = controller == NrpnMsb;
        return;
    case ResetAllControllers: {
        // What the synth resets; program, bank select, bend range and the parameter selection stay.
        const Channel initial;
        channel.bent = false;
        channel.volume = initial.volume;
        channel.expression = initial.expression;
        channel.sustain = initial.sustain;
        channel.modulation = initial.modulation;
        channel.pan = initial.pan;
        channel.vibratoSpeed = initial.vibratoSpeed;
        channel.vibratoDepth = initial.vibratoDepth;
        channel.vibratoDelay = initial.vibratoDelay;
        return;
    }
    default:
        return;
    }
}

bool ChannelMemory::replay(tonvex_player* synth) const
{
    // A refusal is remembered but does not stop the loop, so the other channels are still
    // restored.
    bool taken = true;
    for (uint8_t k = 0; k < channels.size(); ++k) {
        const Channel& channel = channels[k];
        if (!channel.touched)
            continue;
        const uint8_t control = static_cast<uint8_t>(0xB0 | k);
        Messages m;
        const auto setParameter = [&](bool nrpn, uint8_t msb, uint8_t lsb) {
            m.add(control, nrpn ? NrpnMsb : RpnMsb, msb);
            m.add(control, nrpn ? NrpnLsb : RpnLsb, lsb);
        };
        bool parameterSet = false;
        // Follows the range the new synth has at each point of the replay, starting from its
        // initial one. With a bend made at range 12 and a present range of 2, the order sent is
        // range 12, the bend, range 2.
        uint8_t range = InitialBendRange;
        if (channel.bent) {
            // The bend takes the range that was in effect when it was sent.
            if (channel.rangeAtBend != range) {
                setParameter(false, 0, 0);
                m.add(control, DataEntry, channel.rangeAtBend);
                range = channel.rangeAtBend;
                parameterSet = true;
            }
            m.add(static_cast<uint8_t>(0xE0 | k), channel.bendLsb, channel.bendMsb);
        }
        if (channel.bendRange != range) {
            setParameter(false, 0, 0);
            m.add(control, DataEntry, channel.bendRange);
            parameterSet = true;
        }
        const int16_t vibrato[3] = {channel.vibratoSpeed, channel.vibratoDepth, channel.vibratoDelay};
        for (uint32_t i = 0; i < 3; ++i) {
            if (vibrato[i] < 0)
                continue;
            // The three parameters have consecutive numbers in the order of the array: for the
            // delay, i = 2 turns 08 into 0A.
            setParameter(true, NrpnVibratoSpeed >> 8, static_cast<uint8_t>((NrpnVibratoSpeed & 0xFF) + i));
            m.add(control, DataEntry, static_cast<uint8_t>(vibrato[i]));
            parameterSet = true;
        }
        // The data entries above moved the synth's selection. Without putting it back, the next
        // data entry from the stream would set the wrong parameter.
        if (parameterSet || channel.parameterIsNrpn || channel.parameterMsb != 0 || channel.parameterLsb != 0)
            setParameter(channel.parameterIsNrpn, channel.parameterMsb, channel.parameterLsb);
        // Bank select goes ahead of the program change, since in MIDI it takes effect with the
        // program that follows.
        if (channel.bankMsb != 0)
            m.add(control, 0, channel.bankMsb);
        if (channel.bankLsb != 0)
            m.add(control, 32, channel.bankLsb);
        if (channel.program != 0)
            m.add(static_cast<uint8_t>(0xC0 | k), channel.program);
        if (channel.volume != DefaultLevel)
            m.add(control, 7, channel.volume);
        // 0 is a real pan position, so "never set" is a negative number and not zero.
        if (channel.pan >= 0)
            m.add(control, 10, static_cast<uint8_t>(channel.pan));
        if (channel.expression != DefaultLevel)
            m.add(control, 11, channel.expression);
        if (channel.modulation != 0)
            m.add(control, 1, channel.modulation);
        if (channel.sustain != 0)
            m.add(control, 64, channel.sustain);
        // The send stands before the && so that it happens even after an earlier refusal. One call
        // per channel means that a channel is restored in full or not at all.
        if (m.size > 0)
            taken = tonvex_synth_send(synth, 0, m.bytes, m.size) == TONVEX_OK && taken;
    }
    return taken;
}
