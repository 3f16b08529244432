#include "lv2/TonvexPlugin.h"

#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "lv2/PluginPorts.h"

namespace {

constexpr uint8_t SystemReset = 0xFF;
constexpr float SampleScale = 1.0f / 32768.0f;
// Closes a run may queue at most: the synth it replaces, the spare that no longer fits and
// an answer that came too late.
constexpr size_t ClosesPerRun = 3;
constexpr int RespondAttempts = 200;
constexpr auto RespondRetryDelay = std::chrono::milliseconds(5);

float gainFromDb(float db)
{
    if (!std::isfinite(db))
        db = 0.0f;
    db = std::clamp(db, MinGainDb, MaxGainDb);
    return static_cast<float>(std::pow(10.0, db / 20.0));
}

} // namespace

bool TonvexPlugin::start(uint32_t rateHz, LV2_URID_Map* map, LV2_Worker_Schedule* workerSchedule, LV2_Log_Log* log)
{
    sampleRateHz = rateHz;
    schedule = workerSchedule;
    midiEvent = map->map(map->handle, LV2_MIDI__MidiEvent);
    lv2_log_logger_init(&logger, map, log);
    bool fellBack = false;
    if (openChosenSynth(synthChoice, sampleRateHz, &synth, fellBack) != TONVEX_OK)
        return false;
    spareChoice = synthChoice;
    return openChosenSynth(spareChoice, sampleRateHz, &spare, fellBack) == TONVEX_OK;
}

void TonvexPlugin::activate()
{
    // Activation starts the instance afresh; it is not in the audio thread, so it may open synths.
    // Controls that the host has already set (a saved session) are taken at once, so that the
    // first block plays on them rather than waiting for the worker.
    const bool connected = bankControl && fourOpControl && emulatorControl;
    const SynthChoice asked =
        connected ? choiceFromControls(*bankControl, *fourOpControl, *emulatorControl) : synthChoice;
    bool fellBack = false;
    if (!synth || synthFrames > 0 || !(asked == synthChoice)) {
        tonvex_close(synth);
        synthChoice = asked;
        if (openChosenSynth(synthChoice, sampleRateHz, &synth, fellBack) != TONVEX_OK)
            synth = nullptr;
        else if (fellBack)
            reportFallBack(synthChoice);
    }
    if (!spare || !(spareChoice == asked)) {
        tonvex_close(spare);
        spareChoice = asked;
        if (openChosenSynth(spareChoice, sampleRateHz, &spare, fellBack) != TONVEX_OK)
            spare = nullptr;
    }
    synthFrames = 0;
    memory.clear();
    resetWanted = false;
    gainKnown = false;
}

void TonvexPlugin::reportFallBack(const SynthChoice& choice)
{
    lv2_log_warning(&logger, "tonvex: bank %d would be nearly silent on %d four-op channels: it plays on its own choice\n",
                    choice.bank, choice.fourOp);
}

void TonvexPlugin::finish()
{
    tonvex_close(synth);
    tonvex_close(spare);
    if (arrived)
        tonvex_close(arrival.synth);
    for (size_t i = 0; i < waitingCloseCount; ++i)
        tonvex_close(waitingCloses[i]);
    synth = spare = nullptr;
    arrived = false;
    waitingCloseCount = 0;
}

void TonvexPlugin::closeLater(tonvex_player* player)
{
    if (player && waitingCloseCount < MaxWaitingCloses)
        waitingCloses[waitingCloseCount++] = player;
}

void TonvexPlugin::sendCloses()
{
    while (waitingCloseCount > 0) {
        WorkRequest request;
        request.kind = WorkRequest::Kind::Close;
        const size_t n = std::min(waitingCloseCount, WorkRequest::MaxClosed);
        std::copy_n(waitingCloses + waitingCloseCount - n, n, request.closed);
        if (schedule->schedule_work(schedule->handle, sizeof request, &request) != LV2_WORKER_SUCCESS)
            return;  // the host's channel is full: again in the next block
        waitingCloseCount -= n;
    }
}

bool TonvexPlugin::requestOpen(WorkRequest::Purpose purpose, const SynthChoice& choice)
{
    WorkRequest request;
    request.kind = WorkRequest::Kind::Open;
    request.purpose = purpose;
    request.choice = choice;
    requestInFlight = schedule->schedule_work(schedule->handle, sizeof request, &request) == LV2_WORKER_SUCCESS;
    return requestInFlight;
}

void TonvexPlugin::startFresh(tonvex_player* fresh, const SynthChoice& choice, bool keepChannels)
{
    closeLater(synth);
    synth = fresh;
    synthChoice = choice;
    synthFrames = 0;
    // The fresh synth's parser starts without running status; so does the memory's.
    memory.parser = MidiStreamParser{};
    if (keepChannels)
        memory.replay(synth);
    else
        memory.clear();
    if (spare && !(spareChoice == choice)) {
        closeLater(spare);
        spare = nullptr;
    }
}

void TonvexPlugin::takeArrival()
{
    if (!arrived || waitingCloseCount + ClosesPerRun > MaxWaitingCloses)
        return;
    arrived = false;
    requestInFlight = false;
    if (!arrival.synth) {
        openFailed = true;
        failedChoice = arrival.choice;
        return;
    }
    const SynthChoice asked = choiceFromControls(*bankControl, *fourOpControl, *emulatorControl);
    if (!(arrival.choice == asked)) {
        closeLater(arrival.synth);  // the controls have moved on
        return;
    }
    if (arrival.purpose == WorkRequest::Purpose::Playing || resetWanted) {
        // A System Reset heard meanwhile has already emptied the memory.
        startFresh(arrival.synth, arrival.choice, true);
        resetWanted = false;
    } else if (!spare && arrival.choice == synthChoice) {
        spare = arrival.synth;
        spareChoice = arrival.choice;
    } else {
        closeLater(arrival.synth);
    }
}

void TonvexPlugin::askForWork(const SynthChoice& asked)
{
    if (requestInFlight || arrived)
        return;
    if (openFailed && asked == failedChoice)
        return;
    openFailed = false;
    if (!synth || resetWanted || !(asked == synthChoice))
        requestOpen(WorkRequest::Purpose::Playing, asked);
    else if (!spare)
        requestOpen(WorkRequest::Purpose::Standby, asked);
}

void TonvexPlugin::systemReset()
{
    // Power-up state: the chip reset, every channel as at the start, the synth's clock from here.
    memory.clear();
    if (spare && spareChoice == synthChoice && waitingCloseCount + ClosesPerRun <= MaxWaitingCloses) {
        closeLater(synth);
        synth = spare;
        spare = nullptr;
        synthFrames = 0;
        return;
    }
    resetWanted = true;  // the next fresh synth takes over at the start of a block
}

void TonvexPlugin::playEvent(const uint8_t* bytes, uint32_t size, uint32_t offset, uint32_t rendered)
{
    memory.hear(bytes, size);
    if (!synth)
        return;
    // A full queue drops the event: nothing in the audio thread may wait for room.
    tonvex_synth_send(synth, synthFrames + (offset - rendered), bytes, size);
}

void TonvexPlugin::render(uint32_t from, uint32_t to, float gainFrom, float gainStep)
{
    while (from < to) {
        const uint32_t n = std::min<uint32_t>(to - from, ChunkFrames);
        const size_t got = synth ? tonvex_render(synth, chunk, n) : 0;
        if (got < n) {
            std::fill(chunk + 2 * got, chunk + 2 * n, int16_t{0});
            if (synth)
                resetWanted = true;  // the synth stopped (out of memory): a fresh one replaces it
        }
        synthFrames += got;
        for (uint32_t i = 0; i < n; ++i) {
            const float scale = (gainFrom + gainStep * static_cast<float>(from + i)) * SampleScale;
            outputs[0][from + i] = static_cast<float>(chunk[2 * i]) * scale;
            outputs[1][from + i] = static_cast<float>(chunk[2 * i + 1]) * scale;
        }
        from += n;
    }
}

void TonvexPlugin::run(uint32_t frameCount)
{
    takeArrival();
    askForWork(choiceFromControls(*bankControl, *fourOpControl, *emulatorControl));

    const float target = gainFromDb(*gainControl);
    if (!gainKnown) {
        gain = target;
        gainKnown = true;
    }
    // A gain change glides over the block instead of stepping.
    const float gainStep = frameCount > 0 && target != gain ? (target - gain) / static_cast<float>(frameCount) : 0.0f;
    const float gainFrom = gain;

    uint32_t rendered = 0;
    // Headers are copied out: hosts do not all align the sequence to 8 bytes (jalv 1.6.6 gives 4).
    // Nothing past the sequence is read, whatever an event claims.
    const uint8_t* body = reinterpret_cast<const uint8_t*>(&midiIn->body);
    const size_t size = midiIn->atom.size;
    size_t at = sizeof(LV2_Atom_Sequence_Body);
    while (at <= size && size - at >= sizeof(LV2_Atom_Event)) {
        LV2_Atom_Event event;
        std::memcpy(&event, body + at, sizeof event);
        const size_t data = at + sizeof event;
        if (event.body.size > size - data)
            break;
        const uint8_t* bytes = body + data;
        at = data + lv2_atom_pad_size(event.body.size);
        if (event.body.type != midiEvent || event.body.size == 0)
            continue;
        const uint32_t offset = static_cast<uint32_t>(std::clamp<int64_t>(event.time.frames, rendered, frameCount));
        if (event.body.size == 1 && bytes[0] == SystemReset) {
            render(rendered, offset, gainFrom, gainStep);
            rendered = offset;
            systemReset();
            continue;
        }
        playEvent(bytes, event.body.size, offset, rendered);
    }
    render(rendered, frameCount, gainFrom, gainStep);
    gain = target;
    sendCloses();
}

LV2_Worker_Status TonvexPlugin::work(LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle,
                                     uint32_t size, const void* data)
{
    if (size != sizeof(WorkRequest))
        return LV2_WORKER_ERR_UNKNOWN;
    WorkRequest request;
    std::memcpy(&request, data, sizeof request);
    if (request.kind == WorkRequest::Kind::Close) {
        for (tonvex_player* player : request.closed)
            tonvex_close(player);
        return LV2_WORKER_SUCCESS;
    }
    WorkResponse response;
    response.purpose = request.purpose;
    response.choice = request.choice;
    bool fellBack = false;
    const int status = openChosenSynth(request.choice, sampleRateHz, &response.synth, fellBack);
    if (status != TONVEX_OK)
        lv2_log_error(&logger, "tonvex: bank %d with %d four-op channels cannot be opened: %s\n", request.choice.bank,
                      request.choice.fourOp, tonvex_strerror(status));
    else if (fellBack && request.purpose == WorkRequest::Purpose::Playing)
        reportFallBack(request.choice);
    // The worker thread may wait; the answer must reach the audio thread, or the synth would be lost.
    for (int attempt = 0; attempt < RespondAttempts; ++attempt) {
        if (respond(handle, sizeof response, &response) == LV2_WORKER_SUCCESS)
            return LV2_WORKER_SUCCESS;
        std::this_thread::sleep_for(RespondRetryDelay);
    }
    tonvex_close(response.synth);
    return LV2_WORKER_ERR_NO_SPACE;
}

LV2_Worker_Status TonvexPlugin::takeResponse(uint32_t size, const void* data)
{
    if (size != sizeof(WorkResponse) || arrived)
        return LV2_WORKER_ERR_UNKNOWN;
    std::memcpy(&arrival, data, sizeof arrival);
    arrived = true;
    return LV2_WORKER_SUCCESS;
}
