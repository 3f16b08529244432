/*
 * Places notes on the chip's FM channels and takes them off again. startNote scores the eligible
 * channels, has evacuateFmChannel clear the winner, records the placement and calls refreshNote,
 * which writes patch, pan, volume and pitch. A sounding note is recorded twice, in its
 * ActiveNote's fmChannels and in the users of each FM channel it plays on, and the two must change
 * together. A note held only by the pedal survives as a sustained user alone, which
 * releaseSustainedNotes or an evacuation drops.
 */
#include "fm/VoiceAllocation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "player/Sequencer.h"
#include "fm/banks/BankTable.h"

namespace {

// One above the 32-bit minimum. The comparison in startNote is strict, so a channel whose score
// sinks to this value or below is not chosen.
constexpr int32_t InitialBestScore = -2147483647;
// Scores count in milliseconds of remaining key-on time, so a user of the wanted pair weighs as if
// it had 300 ms less to sound.
constexpr int32_t SamePairBonus = 300;
constexpr int32_t PercussionBonus = 50;
constexpr int32_t SharerBonus = 4;
constexpr int32_t SharerAgeLimitMs = 199;
constexpr int32_t KeepAgeLimitMs = 69;
constexpr int32_t KeepDurationLimitMs = 20000;
constexpr int32_t RefugeDurationLimitMs = 10000;
// Added to the channel of a four-op note's first pair to get that of its second: 1 goes with 4.
constexpr uint32_t FourOpPartnerDistance = 3;
constexpr uint32_t FirstPercussionSlot = 128;
constexpr int NoChannel = -1;

// The FM channels both the chip shadows and the voice bookkeeping know about.
uint32_t fmChannelCount(const Sequencer& sequencer)
{
    // The smaller of the two counts, so that a loop bounded by it can index fourOpRole and
    // fmChannelStates alike.
    return std::min<uint32_t>(sequencer.chip.channelCount,
                              static_cast<uint32_t>(sequencer.fmChannelStates.size()));
}

NoteKey keyOf(uint32_t midiChannel, uint32_t note)
{
    // The note is cut to 8 bits just as the activeNotes keys are, so both records of a note agree
    // on its key.
    return NoteKey{static_cast<uint8_t>(midiChannel), static_cast<uint8_t>(note)};
}

// Find-or-create: a new user starts with every field 0.
FmChannelUser& userFor(Sequencer& sequencer, uint32_t fmChannel, NoteKey key)
{
    return sequencer.fmChannelStates[fmChannel].users[key];
}

int32_t clampedScore(int64_t score)
{
    return static_cast<int32_t>(std::clamp<int64_t>(score, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

bool isYoungSharer(const FmChannelUser& user)
{
    return !user.sustained && user.ageMs <= SharerAgeLimitMs;
}

uint32_t sharerKey(uint16_t pair, uint32_t fmChannel)
{
    // The channel takes the low 8 bits and the pair those above: pair 5 on channel 3 gives 5 * 256
    // + 3 = 1283. Once sorted, the users of one pair form a single run. A channel of 256 or more
    // would spill into the pair.
    return uint32_t{pair} << 8 | fmChannel;
}

// The young held users of every FM channel of one four-op role, as pair and channel, sorted:
// gathered once for all the channels a note may take, so that scoring them all costs one walk
// over the chip's users however the notes pile up. `walked` counts the users looked at. They
// go into the sequencer's scratch, which keeps its room from one note to the next.
const std::vector<uint32_t>& youngSharers(Sequencer& sequencer, uint8_t role, uint64_t& walked)
{
    const uint32_t channelCount = fmChannelCount(sequencer);
    size_t userCount = 0;
    for (uint32_t ch = 0; ch < channelCount; ++ch)
        if (sequencer.chip.fourOpRole[ch] == role)
            userCount += sequencer.fmChannelStates[ch].users.size();
    std::vector<uint32_t>& sharers = sequencer.sharerScratch;
    sharers.clear();
    sharers.reserve(userCount);
    for (uint32_t ch = 0; ch < channelCount; ++ch) {
        if (sequencer.chip.fourOpRole[ch] != role)
            continue;
        for (const auto& [key, user] : sequencer.fmChannelStates[ch].users)
            if (isYoungSharer(user))
                sharers.push_back(sharerKey(user.pairIndex, ch));
    }
    // sharersElsewhere does binary searches and needs this order.
    std::sort(sharers.begin(), sharers.end());
    // Counts the young and the others alike, because the loop had to look at each.
    walked += userCount;
    return sharers;
}

// How many young held users of the pair sit on the other channels of the role.
int64_t sharersElsewhere(const std::vector<uint32_t>& sharers, uint16_t pair, uint32_t fmChannel)
{
    const auto countFrom = [&sharers](uint32_t low, uint32_t high) {
        return std::lower_bound(sharers.begin(), sharers.end(), high) -
               std::lower_bound(sharers.begin(), sharers.end(), low);
    };
    const uint32_t own = sharerKey(pair, fmChannel);
    // The whole run of the pair minus its part on this channel. For pair 5 and channel 3 that is
    // the keys from 1280 up to, but not including, 1536, less those equal to 1283.
    return countFrom(sharerKey(pair, 0), (uint32_t{pair} + 1) << 8) - countFrom(own, own + 1);
}

// Higher is better. A channel whose single user has the wanted pair and 1000 ms left, with the
// release timer at 0 and no other bonus, scores -1000 + 300 = -700. It loses to an empty channel
// with 500 ms of release left but beats one with 800. `sharers` is read only if the channel has
// users, so it may be empty for a channel without them.
int32_t scoreWithSharers(Sequencer& sequencer, uint32_t fmChannel, uint16_t wantedPair,
                         const std::vector<uint32_t>& sharers)
{
    const FmChannelState& state = sequencer.fmChannelStates[fmChannel];
    // Summed wide: timers that ran down to their floor on many users would overflow 32 bits.
    int64_t score = -int64_t{state.releaseTimerMs};
    for (const auto& [key, user] : state.users) {
        // Loud notes repel, decayed ones attract.
        score -= user.sustained ? user.keyOnTimerMs / 2 : user.keyOnTimerMs;
        // A key with no active note, as after an Off under the pedal, earns neither of these two
        // bonuses.
        if (const ActiveNote* active = findActiveNote(sequencer, key.midiChannel, key.note)) {
            if (user.pairIndex == wantedPair)
                score += SamePairBonus;
            if (active->midiInstrument >= FirstPercussionSlot)
                score += PercussionBonus;
        }
        // Looks for the pair of this user, not the wanted one: evacuateFmChannel moves a user only
        // to a channel where its pair already plays, so sharers elsewhere make this channel easier
        // to clear.
        score += SharerBonus * sharersElsewhere(sharers, user.pairIndex, fmChannel);
    }
    return clampedScore(score);
}

} // namespace

// A two-op note takes one pass, a four-op note a second one for its other pair. If an index is out
// of range or no channel qualifies, no note is recorded and nothing is refreshed.
void startNote(Sequencer& sequencer, uint32_t midiChannel, uint32_t note, uint32_t velocity,
               uint32_t midiInstrument, uint32_t instrumentIndex, int tone)
{
    if (midiChannel >= sequencer.channels.size() || instrumentIndex >= sequencer.banks.entryCount)
        return;
    const InstrumentEntry& entry = sequencer.banks.entries[instrumentIndex];
    const uint16_t pairs[2] = {entry.firstPair, entry.secondPair};
    const bool fourOp = isFourOp(entry);
    const uint32_t channelCount = fmChannelCount(sequencer);
    int chosen[2] = {NoChannel, NoChannel};
    uint64_t looked = 0;

    for (int pass = 0; pass < (fourOp ? 2 : 1); ++pass) {
        // The second channel is derived from the first, so without a first there is none to look
        // for.
        if (pass == 1 && chosen[0] == NoChannel)
            break;
        int32_t best = InitialBestScore;
        int winner = NoChannel;
        // None until the first channel with users gathers them.
        sequencer.sharerScratch.clear();
        // Refers to the scratch itself, so what youngSharers puts there later is seen here without
        // using its return value. Each pass starts over, since the evacuation in the first may
        // have moved or dropped users.
        const std::vector<uint32_t>& sharers = sequencer.sharerScratch;
        int sharersRole = -1;  // gathered at the first channel with users, for its role
        for (uint32_t ch = 0; ch < channelCount; ++ch) {
            // The first pass considers the channels of role 1 for a four-op note and of role 0 for
            // a two-op one. The second accepts a single channel, so its score matters only if it
            // fails to exceed the initial best.
            const bool eligible = pass == 0
                ? sequencer.chip.fourOpRole[ch] == (fourOp ? 1 : 0)
                : ch == static_cast<uint32_t>(chosen[0]) + FourOpPartnerDistance;
            if (!eligible)
                continue;
            const uint8_t role = sequencer.chip.fourOpRole[ch];
            // Within a pass the eligible channels share one role, so the gathering happens at most
            // once per pass.
            if (!sequencer.fmChannelStates[ch].users.empty() && role != sharersRole) {
                youngSharers(sequencer, role, looked);
                sharersRole = role;
            }
            looked += sequencer.fmChannelStates[ch].users.size();
            const int32_t score = scoreWithSharers(sequencer, ch, pairs[pass], sharers);
            // Strict: among equal scores the lowest channel wins.
            if (score > best) {
                best = score;
                winner = static_cast<int>(ch);
            }
        }
        // Clearing comes before the note is recorded, so the evacuation does not see the new
        // placement as one to move.
        if (winner != NoChannel) {
            evacuateFmChannel(sequencer, static_cast<uint32_t>(winner), pairs[pass]);
            chosen[pass] = winner;
        }
    }
    // Divided once over the sum, so only one remainder is lost: 10 users looked at cost 10 / 4 = 2
    // units.
    sequencer.schedule.workDone += looked / UsersPerWorkUnit;
    if (chosen[0] == NoChannel)
        return;

    // A note that is already active keeps its entry: the fields are overwritten, but FM channels
    // it still holds stay listed, and the refresh at the end covers them too.
    ActiveNote& active = sequencer.channels[midiChannel].activeNotes[static_cast<uint8_t>(note)];
    active.velocity = static_cast<uint8_t>(velocity);
    active.midiInstrument = static_cast<uint8_t>(midiInstrument);
    active.tone = static_cast<int16_t>(tone);
    active.instrumentIndex = static_cast<uint16_t>(instrumentIndex);
    // Must precede the refresh, which walks fmChannels to learn where to write.
    for (int pass = 0; pass < 2; ++pass)
        if (chosen[pass] != NoChannel)
            active.fmChannels[static_cast<uint16_t>(chosen[pass])] = pairs[pass];

    // Playback time starts to count at the first note that sounds.
    sequencer.currentPosition.started = true;
    refreshNote(sequencer, midiChannel, note, Patch | Pan | Volume | Pitch);
}

void refreshNote(Sequencer& sequencer, uint32_t midiChannel, uint32_t note, uint32_t flags,
                 int onlyFmChannel)
{
    if (ActiveNote* active = findActiveNote(sequencer, midiChannel, note))
        refreshActiveNote(sequencer, midiChannel, note, *active, flags, onlyFmChannel);
}

// Off excludes the other flags, since a channel it handles is finished. The others run in the
// order patch, pan, volume, pitch, so the key-on comes last, with the sound already set up.
// `activeNote` no longer exists on return if its last FM channel was removed.
void refreshActiveNote(Sequencer& sequencer, uint32_t midiChannel, uint32_t note, ActiveNote& activeNote,
                       uint32_t flags, int onlyFmChannel)
{
    ActiveNote* const active = &activeNote;
    ++sequencer.schedule.workDone;
    MidiChannelState& channel = sequencer.channels[midiChannel];
    const InstrumentEntry& entry = sequencer.banks.entries[active->instrumentIndex];
    const NoteKey key = keyOf(midiChannel, note);
    OplChip& chip = sequencer.chip;
    NoteView& view = sequencer.noteView;

    for (auto it = active->fmChannels.begin(); it != active->fmChannels.end();) {
        const auto current = it++;  // an Off erases the entry it is on
        const uint32_t ch = current->first;
        const uint16_t pair = current->second;
        if (onlyFmChannel >= 0 && ch != static_cast<uint32_t>(onlyFmChannel))
            continue;
        FmChannelState& state = sequencer.fmChannelStates[ch];

        if (flags & Off) {
            if (channel.sustain == 0) {
                state.users.erase(key);
                view.clearNoteCell(ch, active->tone);
                // Other notes may share the channel, so the key goes off and the release timer
                // starts only when the last user leaves. Scoring then counts that timer against
                // the channel.
                if (state.users.empty()) {
                    chip.keyOff(ch);
                    state.releaseTimerMs = entry.releaseMs;
                }
            } else {
                // The pedal keeps the channel sounding: nothing reaches the chip.
                FmChannelUser& user = userFor(sequencer, ch, key);
                user.sustained = 1;
                user.tone = active->tone;
                view.drawNoteCell(ch, active->tone, SustainMark,
                                  view.instrumentColour(active->midiInstrument));
            }
            active->fmChannels.erase(current);
            continue;
        }

        if (flags & Patch) {
            chip.loadPatch(ch, pair);
            FmChannelUser& user = userFor(sequencer, ch, key);
            // A note struck again while the pedal holds it takes its record back, and
            // releaseSustainedNotes then passes it over.
            user.sustained = 0;
            user.ageMs = 0;
            user.pairIndex = pair;
            user.keyOnTimerMs = entry.keyOnMs;
            user.tone = active->tone;
        }
        if (flags & Pan)
            chip.setPan(ch, channel.panBits);
        if (flags & Volume) {
            // The first factor is widened so that the product is taken in 32 bits: three values of
            // 127 give 2048383.
            const uint32_t product = uint32_t{channel.volume} * active->velocity * channel.expression;
            chip.setVolume(ch, OplChip::levelFromVolume(product));
        }
        if (flags & Pitch) {
            FmChannelUser& user = userFor(sequencer, ch, key);
            user.tone = active->tone;
            double offset = sequencer.banks.pairs[pair].fineTune + channel.bend;
            if (channel.modulation != 0 && user.ageMs >= channel.vibratoDelayMs) {
                // The sine depends on the MIDI channel's phase alone, so all notes refreshed at
                // the same phase share one computation.
                if (channel.sinePhase != channel.vibratoPhase) {
                    channel.sinePhase = channel.vibratoPhase;
                    channel.sine = std::sin(channel.vibratoPhase);
                }
                offset += channel.modulation * channel.vibratoDepth * channel.sine;
            }
            const double pitch = active->tone + offset;
            // The frequency is kept with the user and worked out again only when the pitch
            // differs.
            if (pitch != user.pitch) {
                user.pitch = pitch;
                user.frequency = OplChip::frequencyFromNote(pitch);
            }
            // Written even at an unchanged pitch: users sharing the FM channel have their own
            // frequencies, and this hands the channel to the note being refreshed.
            chip.keyOn(ch, user.frequency);
            // Ends the turn of this FM channel, so work that is needed without a display belongs
            // above.
            if (!view.shown)
                continue;  // the glyph and the colour are worked out only for a display
            if (active->velocity == 0)
                view.clearNoteCell(ch, active->tone);
            else
                view.drawNoteCell(ch, active->tone, NoteView::noteGlyph(channel.bend, active->midiInstrument),
                                  view.instrumentColour(active->midiInstrument));
        }
    }

    // A four-op note that lost one of its two FM channels stays active. After the erase `active`
    // must not be used.
    if (active->fmChannels.empty())
        channel.activeNotes.erase(static_cast<uint8_t>(note));
}

// Scores one channel on its own: it gathers the sharers anew, overwriting sharerScratch, and does
// not charge the walk to the schedule. `fmChannel` must be a valid index.
int32_t scoreFmChannel(Sequencer& sequencer, uint32_t fmChannel, uint16_t wantedPair)
{
    uint64_t walked = 0;
    return scoreWithSharers(sequencer, fmChannel, wantedPair,
                            youngSharers(sequencer, sequencer.chip.fourOpRole[fmChannel], walked));
}

// Makes room for a note about to play `wantedPair`. A user with an active note that is neither
// pedal-held nor allowed to stay moves to another channel of the same role where its pair already
// plays, or is released if there is none. Pedal-held users go last, in one sweep.
void evacuateFmChannel(Sequencer& sequencer, uint32_t fmChannel, uint16_t wantedPair)
{
    auto& users = sequencer.fmChannelStates[fmChannel].users;
    if (users.empty())
        return;
    const uint32_t channelCount = fmChannelCount(sequencer);
    const uint8_t role = sequencer.chip.fourOpRole[fmChannel];
    NoteView& view = sequencer.noteView;
    uint64_t looked = users.size();

    for (auto it = users.begin(); it != users.end();) {
        const auto current = it++;  // the user may leave the channel
        const NoteKey key = current->first;
        const FmChannelUser user = current->second;
        if (user.sustained)
            continue;  // dropped with the other pedal-held notes below
        ActiveNote* active = findActiveNote(sequencer, key.midiChannel, key.note);
        if (!active)
            continue;
        // With the same pair, a user aged 69 ms stays and one aged 70 goes, unless more than 20000
        // ms remain on its key-on timer.
        if (user.pairIndex == wantedPair && (user.ageMs <= KeepAgeLimitMs || user.keyOnTimerMs > KeepDurationLimitMs))
            continue;  // shares the channel with the new note

        int refuge = NoChannel;
        // The lowest channel that fits is taken, and finding it ends both loops.
        for (uint32_t other = 0; other < channelCount && refuge == NoChannel; ++other) {
            if (other == fmChannel || sequencer.chip.fourOpRole[other] != role)
                continue;
            looked += sequencer.fmChannelStates[other].users.size();
            for (const auto& [otherKey, candidate] : sequencer.fmChannelStates[other].users) {
                // One matching user is enough, pedal-held or not, if it is at most 199 ms old or
                // has at least 10000 ms left. The pair already plays there, so the move loads no
                // patch.
                if (candidate.pairIndex == user.pairIndex &&
                    (candidate.ageMs <= SharerAgeLimitMs || candidate.keyOnTimerMs >= RefugeDurationLimitMs)) {
                    refuge = static_cast<int>(other);
                    break;
                }
            }
        }

        if (refuge == NoChannel) {
            // Only this FM channel is let go, so a four-op note can keep its other one. Under the
            // pedal the Off merely marks the user as sustained, and releaseSustainedNotes below
            // removes it. `active` may be gone afterwards.
            refreshNote(sequencer, key.midiChannel, key.note, Off, static_cast<int>(fmChannel));
            continue;
        }
        // The moved note sounds again when the arpeggio step gives it its turn on the refuge.
        const uint32_t target = static_cast<uint32_t>(refuge);
        view.clearNoteCell(fmChannel, active->tone);
        if (active->velocity == 0)
            view.clearNoteCell(target, active->tone);
        else
            view.drawNoteCell(target, active->tone, slotCategoryLetters[active->midiInstrument],
                              view.instrumentColour(active->midiInstrument));
        // The note's map and both user lists change together. Age and timers travel with the user,
        // but if the target already has a record under this key, try_emplace leaves that one as it
        // is.
        active->fmChannels.erase(static_cast<uint16_t>(fmChannel));
        active->fmChannels[static_cast<uint16_t>(target)] = user.pairIndex;
        sequencer.fmChannelStates[target].users.try_emplace(key, user);
        users.erase(current);
    }

    sequencer.schedule.workDone += looked / UsersPerWorkUnit;
    releaseSustainedNotes(sequencer, -1, static_cast<int>(fmChannel));
    // A channel emptied by moves alone went through neither release path, so its key goes off
    // here. Its release timer is left unchanged.
    if (users.empty())
        sequencer.chip.keyOff(fmChannel);
}

// Drops the pedal-held users that match both filters. Users that are not sustained stay, and their
// channel keeps sounding.
void releaseSustainedNotes(Sequencer& sequencer, int midiChannel, int fmChannel)
{
    const uint32_t channelCount = fmChannelCount(sequencer);
    uint32_t first = 0;
    uint32_t last = channelCount;
    if (fmChannel >= 0) {
        if (static_cast<uint32_t>(fmChannel) >= channelCount)
            return;
        first = static_cast<uint32_t>(fmChannel);
        last = first + 1;
    }
    for (uint32_t ch = first; ch < last; ++ch) {
        auto& users = sequencer.fmChannelStates[ch].users;
        if (users.empty())
            continue;
        // Divided per channel, so a channel with fewer than 4 users adds nothing.
        sequencer.schedule.workDone += users.size() / UsersPerWorkUnit;
        for (auto it = users.begin(); it != users.end();) {
            const bool ofChannel = midiChannel < 0 || it->first.midiChannel == midiChannel;
            if (!it->second.sustained || !ofChannel) {
                ++it;
                continue;
            }
            // The "%" was drawn at the note's tone, which the record keeps.
            sequencer.noteView.clearNoteCell(ch, it->second.tone);
            it = users.erase(it);
        }
        // releaseTimerMs stays: only a release through refreshNote starts a release tail.
        if (users.empty())
            sequencer.chip.keyOff(ch);
    }
}
