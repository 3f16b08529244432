#pragma once

#include "display/NoteView.h"
#include "display/ScreenLog.h"
#include "midi/ReportedBanks.h"
#include "player/Sequencer.h"
#include "support/RecordingConsole.h"
#include "support/RecordingMachine.h"

// A sequencer with its program-lifetime companions on a recording machine and console.
struct SequencerRig {
    RecordingMachine recorder;
    RecordingConsole console;
    ScreenLog screenLog{console.console};
    NoteView noteView{screenLog};
    ReportedBanks reportedBanks;
    Sequencer sequencer{recorder.machine, screenLog, noteView, reportedBanks, 0};

    // The chip and the voice bookkeeping as the player set-up leaves them; recorders emptied.
    void resetChip(uint32_t fourOpCount)
    {
        sequencer.chip.resetChip(fourOpCount);
        sequencer.fmChannelStates.assign(sequencer.chip.channelCount, FmChannelState(sequencer.nodePool));
        recorder.clear();
        console.clear();
    }
};
