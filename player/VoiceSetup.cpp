/*
 * Resets the chip, then replaces the channel states with empty ones, one per chip channel.
 */
#include "player/VoiceSetup.h"

void setUpVoices(Sequencer& sequencer, uint32_t fourOpCount)
{
    sequencer.chip.resetChip(fourOpCount);
    sequencer.fmChannelStates.assign(sequencer.chip.channelCount, FmChannelState(sequencer.nodePool));
}
