/*
 * Carries out one iteration of playback: the scheduler plays the events that are due, then the
 * voices are aged, vibrato is applied and notes sharing an FM channel take turns. Each stage works
 * from the same elapsed tick count, and PlaybackClock carries what must survive between
 * iterations. Refreshing a note may remove it from its map, so the loops over active notes move
 * their iterator on before they refresh.
 */
#include "player/PlaybackStep.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "fm/VoiceAllocation.h"
#include "midi/TrackScheduler.h"

namespace {

// Subtracts in 64 bits and stops at TimerFloorMs, so a timer left running for hours cannot wrap
// round to a positive value.
int32_t countDown(int32_t timer, int32_t ms)
{
    const int64_t value = static_cast<int64_t>(timer) - ms;
    return value < TimerFloorMs ? TimerFloorMs : static_cast<int32_t>(value);
}

} // namespace

int32_t dueMilliseconds(PlaybackClock& clock, uint32_t elapsedTicks)
{
    clock.totalElapsedTicks += elapsedTicks;
    // Divides the running total, not this call's ticks: a single tick is 1000 / 1903 = 0 ms and
    // would never add up. Fed one at a time, ticks 1 to 4 give totals of 0, 1, 1 and 2 ms, so 0,
    // 1, 0 and 1 become due.
    const uint64_t totalMs = clock.totalElapsedTicks * 1000 / 1903;
    const uint64_t due = totalMs - clock.agedMs;
    clock.agedMs = totalMs;
    return static_cast<int32_t>(std::min<uint64_t>(due, std::numeric_limits<int32_t>::max()));
}

void ageVoices(Sequencer& sequencer, int32_t ms)
{
    if (sequencer.chip.channelCount == 0)
        return;
    for (FmChannelState& state : sequencer.fmChannelStates) {
        // Without users the release timer runs on below zero, so it also tells how long the
        // channel has been free. With users it is held at 0.
        if (state.users.empty()) {
            state.releaseTimerMs = countDown(state.releaseTimerMs, ms);
            continue;
        }
        state.releaseTimerMs = 0;
        if (ms == 0)
            continue;  // nothing to count down in most iterations: one tick is half a millisecond
        for (auto& [key, user] : state.users) {
            user.keyOnTimerMs = countDown(user.keyOnTimerMs, ms);
            const int64_t age = static_cast<int64_t>(user.ageMs) + ms;
            user.ageMs = static_cast<int32_t>(std::min<int64_t>(age, std::numeric_limits<int32_t>::max()));
        }
    }
}

void stepVibrato(Sequencer& sequencer, double elapsedSeconds)
{
    size_t modulatedNotes = 0;
    for (const MidiChannelState& channel : sequencer.channels)
        if (channel.modulation != 0)
            modulatedNotes += channel.activeNotes.size();
    if (modulatedNotes > VibratoNotesPerIteration) {
        stepVibratoInTurns(sequencer, elapsedSeconds);
        return;
    }
    // Forgets the old stopping point, so the next spell of turn-taking starts from the first
    // channel.
    sequencer.vibratoTurn = VibratoTurn{};
    for (uint32_t k = 0; k < sequencer.channels.size(); ++k) {
        MidiChannelState& channel = sequencer.channels[k];
        if (channel.modulation == 0 || channel.activeNotes.empty()) {
            channel.vibratoPhase = 0.0;
            continue;
        }
        for (auto it = channel.activeNotes.begin(); it != channel.activeNotes.end();) {
            const auto current = it++;  // a refresh may remove the note it is given
            refreshActiveNote(sequencer, k, current->first, current->second, Pitch);
        }
        // Advanced once per channel after its notes are refreshed, so they all get their pitch
        // from the same phase.
        channel.vibratoPhase += elapsedSeconds * channel.vibratoSpeed;
    }
}

void stepVibratoInTurns(Sequencer& sequencer, double elapsedSeconds)
{
    auto& channels = sequencer.channels;
    VibratoTurn& turn = sequencer.vibratoTurn;
    // The start point is kept apart because `turn` moves with each refreshed note, while the round
    // has to end where it began.
    const VibratoTurn first = turn;
    size_t left = VibratoNotesPerIteration;
    // From where the last iteration stopped, round all channels and back to the start point.
    for (uint32_t step = 0; step <= channels.size() && left > 0; ++step) {
        // The start channel is visited twice, first from first.note upwards and last for the notes
        // below it. With 40 held notes 0 to 39 on channel 2, one iteration takes 0 to 31; the next
        // takes 32 to 39, then 0 to 23, and leaves the turn at note 24.
        const uint32_t k = (first.midiChannel + step) % channels.size();
        MidiChannelState& channel = channels[k];
        if (channel.modulation == 0)
            continue;
        const bool wrapped = step == channels.size();
        auto it = channel.activeNotes.lower_bound(static_cast<uint8_t>(step == 0 ? first.note : 0));
        // After note 255 the turn holds 256, which the cast above makes 0; without this the
        // channel would start over instead of being finished.
        if (step == 0 && first.note > 0xFF)
            it = channel.activeNotes.end();
        while (it != channel.activeNotes.end() && left > 0) {
            const uint8_t note = it->first;
            // Notes from here up were taken in step 0, so going on would refresh them twice in one
            // iteration.
            if (wrapped && note >= first.note)
                break;
            const auto current = it++;  // a refresh may remove the note it is given
            refreshActiveNote(sequencer, k, note, current->second, Pitch);
            --left;
            turn = VibratoTurn{k, static_cast<uint16_t>(note + 1)};
        }
    }
    // Phases advance for channels whose notes had to wait too, so a note picks up the current
    // phase when its turn comes.
    for (MidiChannelState& channel : channels) {
        if (channel.modulation == 0 || channel.activeNotes.empty())
            channel.vibratoPhase = 0.0;
        else
            channel.vibratoPhase += elapsedSeconds * channel.vibratoSpeed;
    }
}

void stepArpeggio(Sequencer& sequencer, uint32_t& arpeggioCounter)
{
    ++arpeggioCounter;
    if (sequencer.chip.channelCount == 0)
        return;
    for (uint32_t c = 0; c < sequencer.fmChannelStates.size(); ++c) {
        const auto& users = sequencer.fmChannelStates[c].users;
        const uint32_t n = static_cast<uint32_t>(users.size());
        if (n < 2)
            continue;
        // The more notes share a channel, the sooner they change: two swap every 3 iterations,
        // three every 2, four or more every time. With two users, counts 3 to 5 choose index 1 and
        // counts 6 to 8 index 0.
        const uint32_t divisor = n == 2 ? 3 : n == 3 ? 2 : 1;
        const uint32_t i = (arpeggioCounter / divisor) % n;
        // A map walks one note at a time: from whichever end is nearer.
        const auto chosen = i <= n / 2 ? std::next(users.begin(), i) : std::prev(users.end(), n - i);
        // A sustained note still uses up its turn, but nothing is refreshed for it.
        if (chosen->second.sustained)
            continue;
        const NoteKey key = chosen->first;
        const bool audible = chosen->second.keyOnTimerMs > 0;
        ActiveNote* active = findActiveNote(sequencer, key.midiChannel, key.note);
        if (!active)
            continue;
        refreshActiveNote(sequencer, key.midiChannel, key.note, *active, audible ? (Pan | Volume | Pitch) : Off,
                          static_cast<int>(c));
    }
}

void maintainVoices(Sequencer& sequencer, PlaybackClock& clock, uint32_t elapsedTicks)
{
    // Aging comes first because stepArpeggio reads keyOnTimerMs to choose between sounding a note
    // and switching it off.
    ageVoices(sequencer, dueMilliseconds(clock, elapsedTicks));
    stepVibrato(sequencer, elapsedTicks / TimerTickRateHz);
    stepArpeggio(sequencer, clock.arpeggioCounter);
}

void playbackStep(Sequencer& sequencer, PlaybackClock& clock, uint32_t elapsedTicks)
{
    advancePlayback(sequencer, elapsedTicks / TimerTickRateHz);
    maintainVoices(sequencer, clock, elapsedTicks);
}
