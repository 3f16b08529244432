#pragma once
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "display/NoteView.h"
#include "fm/banks/BankSet.h"
#include "player/Sequencer.h"
#include "fm/VoiceAllocation.h"
#include "fm/banks/BankTable.h"
#include "support/RecordingConsole.h"
#include "support/RecordingMachine.h"
#include "support/SequencerRig.h"

using Write = RecordingMachine::RegisterWrite;

// A note's FM channels with their pairs, for comparing with a table of them.
inline std::map<uint16_t, uint16_t> asMap(const FmChannelSet& channels)
{
    return {channels.begin(), channels.end()};
}

// A sequencer on a freshly reset chip with recorders behind its machine and console.
struct VoiceFixture : ::testing::Test, SequencerRig {
    int gameSteps = 0;

    // Bank 0, program 0: a two-op instrument on pair 0.
    const uint16_t pianoIndex = builtInBanks().instrumentFor(0, 0);
    const InstrumentEntry& piano = instrumentEntries[pianoIndex];

    void SetUp() override
    {
        screenLog.gameStep = [this] { ++gameSteps; };
        resetChip(0);
    }

    FmChannelState& fm(uint32_t channel) { return sequencer.fmChannelStates[channel]; }
    MidiChannelState& midi(uint32_t channel) { return sequencer.channels[channel]; }

    // A held note already sounding on one FM channel, as startNote would have left it.
    ActiveNote& placeNote(uint8_t midiChannel, uint8_t note, uint32_t fmChannel, uint16_t pair,
                          int32_t keyOnTimerMs, int32_t ageMs, uint8_t midiInstrument = 0)
    {
        ActiveNote& active = midi(midiChannel).activeNotes[note];
        active.velocity = 100;
        active.tone = note;
        active.midiInstrument = midiInstrument;
        active.instrumentIndex = pianoIndex;
        active.fmChannels[static_cast<uint16_t>(fmChannel)] = pair;
        FmChannelUser& user = fm(fmChannel).users[NoteKey{midiChannel, note}];
        user.pairIndex = pair;
        user.keyOnTimerMs = keyOnTimerMs;
        user.ageMs = ageMs;
        user.tone = note;
        return active;
    }

    bool hasUser(uint32_t fmChannel, uint8_t midiChannel, uint8_t note)
    {
        return fm(fmChannel).users.count(NoteKey{midiChannel, note}) == 1;
    }

    char shownChar(uint32_t fmChannel, int tone) const
    {
        return screenLog.shownChars[NoteView::noteColumn(tone)][NoteView::channelRow(fmChannel)];
    }
    int shownAttr(uint32_t fmChannel, int tone) const
    {
        return screenLog.shownAttrs[NoteView::noteColumn(tone)][NoteView::channelRow(fmChannel)];
    }

    std::vector<Write> writesTo(uint16_t reg) const
    {
        std::vector<Write> found;
        for (const Write& write : recorder.registerWrites)
            if (write.reg == reg)
                found.push_back(write);
        return found;
    }
};
