#include "library/PlayerSession.h"

#include <algorithm>
#include <iterator>

#include "fm/VoiceAllocation.h"
#include "midi/TrackScheduler.h"
#include "player/IterationTiming.h"
#include "player/LiveMessages.h"
#include "player/PlaybackEnd.h"
#include "player/VoiceSetup.h"
#include "platform/NullMachine.h"

PlayerSession::PlayerSession(const SessionSettings& settings, const RegisterTap& tap)
    : settings(settings), tap(tap), console(screen.console()), screenLog(console), noteView(screenLog),
      sequencer(machine, screenLog, noteView, reportedBanks, settings.bank),
      emulator(makeEmulator(settings.emulator, settings.sampleRateHz))
{
    // The chip's writer hands every register write to writeOplRegister; no other port is used.
    machine = nullMachine();
    routeWrites();
    // The frames of an iteration that do not fit a render call wait here: room for the longest.
    pending.reserve(2 * mostFramesPerIteration(settings.sampleRateHz));
    // Nobody sees the display of a library player unless asked: the log and the note cells are not drawn.
    setDisplayShown(false);
}

void PlayerSession::setDisplayShown(bool shown)
{
    screen.active = shown;
    screenLog.shown = shown;
    noteView.shown = shown;
}

MidiLoadStatus PlayerSession::open(const uint8_t* data, size_t size)
{
    routeWrites();
    const MidiLoadResult loaded = loadMidiFromMemory(sequencer, data, size);
    if (loaded.status != MidiLoadStatus::Loaded)
        return loaded.status;
    setUpVoices(sequencer, settings.fourOpCount);
    return MidiLoadStatus::Loaded;
}

void PlayerSession::openSynth(MessageQueue& queue)
{
    // What a song's load leaves: no tracks, the channels as they start.
    sequencer.trackData.clear();
    sequencer.currentPosition = PlaybackPosition{};
    startSchedule(sequencer);
    messages = &queue;
    routeWrites();
    setUpVoices(sequencer, settings.fourOpCount);
}

void PlayerSession::playDueMessages()
{
    TrackSchedule& schedule = sequencer.schedule;
    // The work bound of a song's events holds for messages too: a flood waits for later iterations.
    schedule.work = std::min(schedule.work + WorkPerIteration, WorkReserve);
    while (schedule.work > 0) {
        const QueuedMessage* due = messages->front();
        if (!due || due->frame > frame)
            break;
        const uint64_t workBefore = schedule.workDone;
        ++schedule.workDone;
        playLiveMessage(sequencer, due->message, settings.fourOpCount);
        messages->drop(1);
        schedule.work -= static_cast<int64_t>(schedule.workDone - workBefore);
    }
}

void PlayerSession::step(uint32_t elapsedTicks)
{
    if (!messages) {
        playbackStep(sequencer, clock, elapsedTicks);
        return;
    }
    playDueMessages();
    maintainVoices(sequencer, clock, elapsedTicks);
}

void PlayerSession::writeRegister(uint16_t reg, uint8_t value)
{
    emulator.writeRegister(reg, value);
    if (tap.callback)  // a callback may remove itself
        tap.callback(tap.user, frame, reg, value);
}

void PlayerSession::routeWrites()
{
    const bool tapped = tap.callback != nullptr;
    // The callback sees every write; without it only the emulator hears them.
    machine.oplRepeatsUnheard = !tapped;
    if (machine.writeOplRegister && tapped == writesTapped)
        return;
    writesTapped = tapped;
    if (tapped)
        machine.writeOplRegister = [this](uint16_t reg, uint8_t value) { writeRegister(reg, value); };
    else
        machine.writeOplRegister = emulator.writeRegister;
}

size_t PlayerSession::play(int16_t* frames, size_t frameCount, bool pastEnd)
{
    // The end is found only after the song's last frames were played: what waits is the tail's.
    if (ended && !pastEnd)
        return 0;
    routeWrites();
    // A fast core is kept for the whole call, so that players in other threads take turns a call
    // at a time; not while the caller's callback runs inside it, which might wait on one of them.
    const EmulatorTurn turn(emulator, !tap.callback);
    size_t played = 0;
    while (played < frameCount) {
        if (pendingFrames > 0) {
            const size_t n = std::min(pendingFrames, frameCount - played);
            if (frames)
                std::copy_n(pending.begin() + 2 * (pending.size() / 2 - pendingFrames), 2 * n, frames + 2 * played);
            pendingFrames -= n;
            played += n;
            continue;
        }
        if (frame < iterationEndFrame) {
            const size_t rest = static_cast<size_t>(iterationEndFrame - frame);
            if (!frames || rest <= frameCount - played) {
                const size_t n = std::min(rest, frameCount - played);
                if (frames)
                    emulator.generate(frames + 2 * played, n);
                frame += n;
                played += n;
                continue;
            }
            // The emulator makes an iteration's frames in one call, as the program's renderer
            // does (the fast core's modulation steps per call); what does not fit waits here.
            pending.resize(2 * rest);
            emulator.generate(pending.data(), rest);
            pendingFrames = rest;
            frame += rest;
            continue;
        }
        if (ended && !pastEnd)
            break;
        // The iteration whose tick has just come: the first measures no time, as the loop's does.
        if (iterations > 0 && !ended) {
            step(iterations == 1 ? 0 : 1);
            if (!messages && playbackOver(sequencer, settings.allowedLoopReturns)) {
                ended = true;
                continue;
            }
        }
        ++iterations;
        iterationEndFrame = framesAtIteration(iterations, settings.sampleRateHz);
    }
    return played;
}

uint64_t PlayerSession::position() const
{
    return frame - pendingFrames;
}

void PlayerSession::setMutedChannels(uint16_t mask)
{
    routeWrites();
    const uint16_t newlyMuted = static_cast<uint16_t>(mask & ~sequencer.mutedChannels);
    sequencer.mutedChannels = mask;
    if (sequencer.chip.channelCount == 0)
        return;
    for (uint32_t k = 0; k < sequencer.channels.size(); ++k) {
        if (!(newlyMuted >> k & 1))
            continue;
        auto& notes = sequencer.channels[k].activeNotes;
        for (auto it = notes.begin(); it != notes.end();) {
            const uint8_t note = it->first;
            it = std::next(it);  // the release erases the note
            refreshNote(sequencer, k, note, Off);
        }
        releaseSustainedNotes(sequencer, static_cast<int>(k), -1);
    }
}
