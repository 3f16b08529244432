#include "player/LiveMessages.h"

#include <iterator>

#include "fm/VoiceAllocation.h"
#include "midi/EventInterpreter.h"
#include "player/VoiceSetup.h"

namespace {

constexpr uint8_t AllSoundOff = 120;

// Every note of the channel ends as if the pedal were up; the pedal itself stays as it is.
void endAllNotes(Sequencer& sequencer, uint32_t k)
{
    MidiChannelState& channel = sequencer.channels[k];
    const uint8_t pedal = channel.sustain;
    channel.sustain = 0;
    for (auto it = channel.activeNotes.begin(); it != channel.activeNotes.end();) {
        const uint8_t note = it->first;
        it = std::next(it);  // the release erases the note
        refreshNote(sequencer, k, note, Off);
    }
    releaseSustainedNotes(sequencer, static_cast<int>(k), -1);
    channel.sustain = pedal;
}

void resetAllChannels(Sequencer& sequencer, uint32_t fourOpCount)
{
    for (uint32_t k = 0; k < sequencer.channels.size(); ++k)
        endAllNotes(sequencer, k);
    for (MidiChannelState& channel : sequencer.channels)
        channel = MidiChannelState{};
    sequencer.vibratoTurn = VibratoTurn{};
    setUpVoices(sequencer, fourOpCount);
}

} // namespace

void allSoundOff(Sequencer& sequencer, uint32_t k)
{
    if (sequencer.chip.channelCount == 0)
        return;
    uint32_t used = 0;  // bit per FM channel that sounds a note of this MIDI channel
    for (uint32_t ch = 0; ch < sequencer.fmChannelStates.size(); ++ch)
        for (const auto& [key, user] : sequencer.fmChannelStates[ch].users)
            if (key.midiChannel == k)
                used |= 1u << ch;
    endAllNotes(sequencer, k);
    for (uint32_t ch = 0; ch < sequencer.fmChannelStates.size(); ++ch) {
        FmChannelState& state = sequencer.fmChannelStates[ch];
        if (!(used >> ch & 1) || !state.users.empty())
            continue;  // a channel another MIDI channel still sounds keeps its sound
        sequencer.chip.silenceChannel(ch);
        state.releaseTimerMs = 0;
    }
}

void playLiveMessage(Sequencer& sequencer, const LiveMessage& message, uint32_t fourOpCount)
{
    switch (message.kind) {
    case LiveMessage::Kind::Channel:
        playChannelMessage(sequencer, message.status, message.first, message.second);
        if ((message.status & 0xF0) == 0xB0 && message.first == AllSoundOff)
            allSoundOff(sequencer, message.status & 0x0Fu);
        return;
    case LiveMessage::Kind::SysEx:
        logSysEx(sequencer, message.status, message.sysExLength);
        return;
    case LiveMessage::Kind::GmReset:
        logSysEx(sequencer, message.status, message.sysExLength);
        resetAllChannels(sequencer, fourOpCount);
        return;
    }
}
