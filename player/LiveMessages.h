#pragma once
#include <cstdint>

#include "midi/MidiStreamParser.h"
#include "player/Sequencer.h"

// Plays one message that came live rather than from a track. Channel messages mean what they
// mean in a song; beyond that a synthesizer answers two that a song player leaves alone:
// controller 120 (all sound off) silences its channel at once, and a GM reset silences every
// channel and sets channels and chip up as at the start.
void playLiveMessage(Sequencer& sequencer, const LiveMessage& message, uint32_t fourOpCount);

// Ends every note of MIDI channel `k`, held or sustained, and cuts the sound of the FM channels
// they leave free, rather than letting them ring out.
void allSoundOff(Sequencer& sequencer, uint32_t k);
