/*
 * Looks up a channel's sounding note in place, never adding one.
 */
#include "midi/MidiChannelState.h"

#include "player/Sequencer.h"

ActiveNote* findActiveNote(Sequencer& sequencer, uint32_t midiChannel, uint32_t note)
{
    // Without the limit, the cast below would turn note 256 into 0.
    if (midiChannel >= sequencer.channels.size() || note > 0xFF)
        return nullptr;
    auto& notes = sequencer.channels[midiChannel].activeNotes;
    const auto found = notes.find(static_cast<uint8_t>(note));
    return found == notes.end() ? nullptr : &found->second;
}
