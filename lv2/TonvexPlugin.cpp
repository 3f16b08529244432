/*
 * Plays MIDI in the host's audio thread and leaves the opening of synths during play and the
 * loading of bank files to the worker. Each block first takes the synth the worker has answered
 * with, asks for another if the controls differ, then plays, and last sends off what is to be
 * closed. A spare synth stands ready so that a System Reset can act at its frame, and the channel
 * memory tells a replacement synth what the channels were set to. A bank file goes from a patch
 * message through loadBanks and takeResponse to adoptBanks, whose new generation makes the next
 * block ask for a synth.
 */
#include "lv2/TonvexPlugin.h"

#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <thread>

#include "lv2/PluginPorts.h"

namespace {

constexpr uint8_t SystemReset = 0xFF;
// Brings 16-bit samples to the range of float audio: -32768 becomes -1.0 and 32767 just under 1.0.
constexpr float SampleScale = 1.0f / 32768.0f;
// Closes a run may queue at most: the synth it replaces, the spare that no longer fits and
// an answer that came too late.
constexpr size_t ClosesPerRun = 3;
// With the delay below, an answer is offered for about one second before it is given up.
constexpr int RespondAttempts = 200;
constexpr auto RespondRetryDelay = std::chrono::milliseconds(5);

// The decibels are held to the port's range before conversion: -6 gives about 0.501, and 20 is cut
// to 12 and gives about 3.98. A value that is not finite counts as 0 dB, or it would spread into
// every sample.
float gainFromDb(float db)
{
    if (!std::isfinite(db))
        db = 0.0f;
    db = std::clamp(db, MinGainDb, MaxGainDb);
    return static_cast<float>(std::pow(10.0, db / 20.0));
}

} // namespace

// Maps the URIs once, so that the audio thread compares plain numbers. On false, a synth already
// opened stays in its member for finish to close.
bool TonvexPlugin::start(uint32_t rateHz, LV2_URID_Map* map, LV2_Worker_Schedule* workerSchedule, LV2_Log_Log* log)
{
    sampleRateHz = rateHz;
    schedule = workerSchedule;
    midiEvent = map->map(map->handle, LV2_MIDI__MidiEvent);
    uris.atomObject = map->map(map->handle, LV2_ATOM__Object);
    uris.atomPath = map->map(map->handle, LV2_ATOM__Path);
    uris.patchSet = map->map(map->handle, LV2_PATCH__Set);
    uris.patchGet = map->map(map->handle, LV2_PATCH__Get);
    uris.patchProperty = map->map(map->handle, LV2_PATCH__property);
    uris.patchValue = map->map(map->handle, LV2_PATCH__value);
    uris.bankFile = map->map(map->handle, BankFileUri);
    lv2_atom_forge_init(&forge, map);
    lv2_log_logger_init(&logger, map, log);
    bool fellBack = false;
    if (openChosenSynth(synthChoice, sampleRateHz, &synth, fellBack) != TONVEX_OK)
        return false;
    // The spare matches the playing synth from the start, so the first System Reset need not wait
    // for the worker.
    spareChoice = synthChoice;
    return openChosenSynth(spareChoice, sampleRateHz, &spare, fellBack) == TONVEX_OK;
}

void TonvexPlugin::activate()
{
    // Activation starts the instance afresh; it is not in the audio thread, so it may open synths.
    // Controls that the host has already set (a saved session) are taken at once, so that the
    // first block plays on them rather than waiting for the worker.
    const bool connected = bankControl && fourOpControl && emulatorControl;
    SynthChoice asked = synthChoice;
    if (connected) {
        asked = askedChoice();
    } else {
        // askedChoice reads through the port pointers, so without them the last choice is kept and
        // only the bank set is brought up to date.
        asked.banks = banks;  // a restored bank file
        asked.banksGeneration = banksGeneration;
    }
    bool fellBack = false;
    // A synth that has rendered nothing and has the right choice is still fresh, so the first
    // activation after start usually keeps it.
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
    // The first block then starts at the control's level instead of gliding from the one before
    // activation.
    gainKnown = false;
}

void TonvexPlugin::reportFallBack(const SynthChoice& choice)
{
    lv2_log_warning(&logger, "tonvex: bank %d would be nearly silent on %d four-op channels: it plays on its own choice\n",
                    choice.bank, choice.fourOp);
}

// Gives back everything the instance owns, including an answer not yet taken up and the closes not
// yet sent. The pointers and counts are reset afterwards, so that a second call does not close
// anything twice.
void TonvexPlugin::finish()
{
    tonvex_close(synth);
    tonvex_close(spare);
    if (arrived)
        tonvex_close(arrival.synth);
    for (size_t i = 0; i < waitingCloseCount; ++i)
        tonvex_close(waitingCloses[i]);
    tonvex_banks_close(banks);
    for (size_t i = 0; i < waitingBankCloseCount; ++i)
        tonvex_banks_close(waitingBankCloses[i]);
    synth = spare = nullptr;
    banks = nullptr;
    arrived = false;
    waitingCloseCount = waitingBankCloseCount = 0;
}

// Requires the three control ports to be connected, as it reads through their pointers.
SynthChoice TonvexPlugin::askedChoice() const
{
    return choiceFromControls(*bankControl, *fourOpControl, *emulatorControl, banks, banksGeneration);
}

// A full list does not take the player, and its pointer would be lost. takeArrival and systemReset
// therefore check for ClosesPerRun free places before they replace anything.
void TonvexPlugin::closeLater(tonvex_player* player)
{
    if (player && waitingCloseCount < MaxWaitingCloses)
        waitingCloses[waitingCloseCount++] = player;
}

void TonvexPlugin::sendCloses()
{
    while (waitingCloseCount > 0 || waitingBankCloseCount > 0) {
        WorkRequest request;
        request.kind = WorkRequest::Kind::Close;
        // Each request takes from the end of the list, so what is left needs no moving, and the
        // loop goes on until both lists are empty.
        const size_t n = std::min(waitingCloseCount, WorkRequest::MaxClosed);
        std::copy_n(waitingCloses + waitingCloseCount - n, n, request.closed);
        // A set after the synths: those that play it hold it themselves.
        const size_t m = std::min(waitingBankCloseCount, WorkRequest::MaxClosed);
        std::copy_n(waitingBankCloses + waitingBankCloseCount - m, m, request.closedBanks);
        if (schedule->schedule_work(schedule->handle, sizeof request, &request) != LV2_WORKER_SUCCESS)
            return;  // the host's channel is full: again in the next block
        // The counts fall only after the host has accepted the request, so a refused one loses
        // nothing.
        waitingCloseCount -= n;
        waitingBankCloseCount -= m;
    }
}

// Takes ownership of the set; null stands for the built-in banks. The old set is queued because an
// open request under way may still carry its pointer.
void TonvexPlugin::adoptBanks(tonvex_banks* loaded, const char* path)
{
    if (banks) {
        if (waitingBankCloseCount < MaxWaitingCloses)
            waitingBankCloses[waitingBankCloseCount++] = banks;
        else
            tonvex_banks_close(banks);  // never in practice: the closes are sent every block
    }
    banks = loaded;
    // A new set may be allocated at the address of a closed one, so the pointer alone would not
    // show the change. The new number makes the choice asked for differ from the one playing, and
    // the next block requests a synth.
    ++banksGeneration;
    std::snprintf(bankPath, sizeof bankPath, "%s", path);
    notifyWanted = true;
}

// A patch message on the MIDI port: patch:Set of the bank file asks the worker to load it (an
// empty path: back to the built-in banks), patch:Get asks for its value on the notify port.
// The object is copied out and walked within its size, whatever its parts claim.
void TonvexPlugin::hearPatch(const uint8_t* bytes, uint32_t size)
{
    if (size < sizeof(LV2_Atom_Object_Body) || size > sizeof patchScratch)
        return;
    std::memcpy(patchScratch, bytes, size);
    LV2_Atom_Object_Body body;
    std::memcpy(&body, patchScratch, sizeof body);
    if (body.otype == uris.patchGet) {
        notifyWanted = true;
        return;
    }
    if (body.otype != uris.patchSet)
        return;
    uint32_t property = 0;
    const char* value = nullptr;
    uint32_t valueSize = 0;
    // Properties follow the 8-byte object body, each with a 16-byte header and a value padded to 8
    // bytes. The first header is at 8 and its data at 24; a 4-byte URID there puts the next header
    // at 32.
    for (size_t at = sizeof body; at + sizeof(LV2_Atom_Property_Body) <= size;) {
        LV2_Atom_Property_Body item;
        std::memcpy(&item, patchScratch + at, sizeof item);
        const size_t data = at + sizeof item;
        // data is at most size here, so the subtraction cannot wrap round. A value that claims
        // more than is left ends the walk.
        if (item.value.size > size - data)
            return;
        if (item.key == uris.patchProperty && item.value.type == forge.URID && item.value.size == sizeof(uint32_t))
            std::memcpy(&property, patchScratch + data, sizeof property);
        else if (item.key == uris.patchValue && item.value.type == uris.atomPath) {
            value = reinterpret_cast<const char*>(patchScratch + data);
            valueSize = item.value.size;
        }
        at = data + lv2_atom_pad_size(item.value.size);
    }
    // The checks wait until the walk is done, as the property and its value may come in either
    // order.
    if (property != uris.bankFile || !value || valueSize == 0 || valueSize > MaxBankPathBytes)
        return;
    const size_t length = strnlen(value, valueSize);
    if (length == valueSize)
        return;  // no ending 0 within the atom
    // Only the used part of the path is sent, with its ending 0. An empty path sends 1 byte, which
    // loadBanks reads as a return to the built-in banks.
    bankRequest.pathBytes = static_cast<uint32_t>(length + 1);
    std::memcpy(bankRequest.path, value, length + 1);
    schedule->schedule_work(schedule->handle, offsetof(BankFileRequest, path) + bankRequest.pathBytes, &bankRequest);
}

void TonvexPlugin::writeNotifications()
{
    if (!notify)
        return;
    // On entry the host has put the room available in the atom's size. It must be read before the
    // sequence head overwrites it.
    const uint32_t capacity = notify->atom.size;
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(notify), capacity);
    LV2_Atom_Forge_Frame sequence;
    if (!lv2_atom_forge_sequence_head(&forge, &sequence, 0))
        return;
    // The sequence head is written in each block, so that without news the host finds an empty
    // sequence rather than old data.
    if (notifyWanted) {
        LV2_Atom_Forge_Frame object;
        const size_t length = std::strlen(bankPath);
        if (lv2_atom_forge_frame_time(&forge, 0) && lv2_atom_forge_object(&forge, &object, 0, uris.patchSet) &&
            lv2_atom_forge_key(&forge, uris.patchProperty) && lv2_atom_forge_urid(&forge, uris.bankFile) &&
            lv2_atom_forge_key(&forge, uris.patchValue) &&
            lv2_atom_forge_path(&forge, bankPath, static_cast<uint32_t>(length))) {
            lv2_atom_forge_pop(&forge, &object);
            notifyWanted = false;
        }
    }
    lv2_atom_forge_pop(&forge, &sequence);
}

bool TonvexPlugin::requestOpen(WorkRequest::Purpose purpose, const SynthChoice& choice)
{
    WorkRequest request;
    request.kind = WorkRequest::Kind::Open;
    request.purpose = purpose;
    request.choice = choice;
    // When the host refuses the request the flag stays false, and askForWork tries again in the
    // next block.
    requestInFlight = schedule->schedule_work(schedule->handle, sizeof request, &request) == LV2_WORKER_SUCCESS;
    return requestInFlight;
}

// Puts a fresh synth in place of the playing one. The frame count goes back to 0 before the
// replay, since replay sends for the synth's first frame and playEvent counts from synthFrames.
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
    // A spare opened for another choice would bring back the old bank at the next System Reset.
    // Once it is gone, askForWork requests a matching one.
    if (spare && !(spareChoice == choice)) {
        closeLater(spare);
        spare = nullptr;
    }
}

void TonvexPlugin::takeArrival()
{
    // Without room for the closes this block may need, the answer waits for a later block.
    if (!arrived || waitingCloseCount + ClosesPerRun > MaxWaitingCloses)
        return;
    arrived = false;
    requestInFlight = false;
    // An answer without a synth is a failed open. Its choice is remembered so that askForWork does
    // not request it again in each block.
    if (!arrival.synth) {
        openFailed = true;
        failedChoice = arrival.choice;
        return;
    }
    const SynthChoice asked = askedChoice();
    if (!(arrival.choice == asked)) {
        closeLater(arrival.synth);  // the controls have moved on
        return;
    }
    // While a reset waits, a synth opened as a spare will do as well, as its choice has just been
    // found equal to the controls.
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

// At most one open is under way, so there is one place for the answer. The playing synth comes
// before the spare: a spare is requested only once the playing synth matches the controls and no
// reset waits.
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
    // The spare has rendered nothing, so swapping it in gives the power-up state at this very
    // frame. The next block then finds no spare and may request another.
    if (spare && spareChoice == synthChoice && waitingCloseCount + ClosesPerRun <= MaxWaitingCloses) {
        closeLater(synth);
        synth = spare;
        spare = nullptr;
        synthFrames = 0;
        return;
    }
    // Until then the old synth plays on. Events after the reset also go into the emptied memory,
    // from which the fresh synth learns them.
    resetWanted = true;  // the next fresh synth takes over at the start of a block
}

void TonvexPlugin::playEvent(const uint8_t* bytes, uint32_t size, uint32_t offset, uint32_t rendered)
{
    // The memory hears the event even without a synth, so that one opened later still gets the
    // channel's program and controllers.
    memory.hear(bytes, size);
    if (!synth)
        return;
    // A full queue drops the event: nothing in the audio thread may wait for room.
    tonvex_synth_send(synth, synthFrames + (offset - rendered), bytes, size);
}

// Renders one stretch of the block in chunks. The positions count from the start of the block, so
// the gain ramp runs on unbroken when a System Reset splits it.
void TonvexPlugin::render(uint32_t from, uint32_t to, float gainFrom, float gainStep)
{
    while (from < to) {
        const uint32_t n = std::min<uint32_t>(to - from, ChunkFrames);
        const size_t got = synth ? tonvex_render(synth, chunk, n) : 0;
        // Whatever the synth did not deliver is filled with silence, two samples a frame; with no
        // synth that is the whole chunk.
        if (got < n) {
            std::fill(chunk + 2 * got, chunk + 2 * n, int16_t{0});
            if (synth)
                resetWanted = true;  // the synth stopped (out of memory): a fresh one replaces it
        }
        // Counts the frames really delivered, so that event times stay in step with the synth's
        // own clock.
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
    // The answer is taken before new work is asked for: if the controls have moved on, the
    // outdated synth is dropped and the right one requested in the same block.
    takeArrival();
    askForWork(askedChoice());

    const float target = gainFromDb(*gainControl);
    if (!gainKnown) {
        gain = target;
        gainKnown = true;
    }
    // A gain change glides over the block instead of stepping.
    const float gainStep = frameCount > 0 && target != gain ? (target - gain) / static_cast<float>(frameCount) : 0.0f;
    // Going from 1.0 to 0.5 over 4 frames the step is -0.125: the frames get 1.0, 0.875, 0.75 and
    // 0.625, and the next block starts at 0.5.
    const float gainFrom = gain;

    uint32_t rendered = 0;
    // Headers are copied out: hosts do not all align the sequence to 8 bytes (jalv 1.6.6 gives 4).
    // Nothing past the sequence is read, whatever an event claims.
    const uint8_t* body = reinterpret_cast<const uint8_t*>(&midiIn->body);
    const size_t size = midiIn->atom.size;
    size_t at = sizeof(LV2_Atom_Sequence_Body);
    // Padding can carry the position past the end, so it is compared with the size first; the
    // unsigned subtraction would otherwise wrap round.
    while (at <= size && size - at >= sizeof(LV2_Atom_Event)) {
        LV2_Atom_Event event;
        std::memcpy(&event, body + at, sizeof event);
        const size_t data = at + sizeof event;
        if (event.body.size > size - data)
            break;
        const uint8_t* bytes = body + data;
        at = data + lv2_atom_pad_size(event.body.size);
        if (event.body.type == uris.atomObject) {
            hearPatch(bytes, event.body.size);
            continue;
        }
        if (event.body.type != midiEvent || event.body.size == 0)
            continue;
        // Holds the time between what is already rendered and the block's end. In a block of 256
        // frames split by a reset at 100, an event stamped 90 plays at 100 and one stamped 300 at
        // 256, the next block's first frame.
        const uint32_t offset = static_cast<uint32_t>(std::clamp<int64_t>(event.time.frames, rendered, frameCount));
        if (event.body.size == 1 && bytes[0] == SystemReset) {
            // The sound up to the reset must come from the old synth, so it is rendered before the
            // swap. Other events are only queued, and the synth plays them at their frames.
            render(rendered, offset, gainFrom, gainStep);
            rendered = offset;
            systemReset();
            continue;
        }
        playEvent(bytes, event.body.size, offset, rendered);
    }
    render(rendered, frameCount, gainFrom, gainStep);
    // Set to the target itself rather than the sum of the steps, so that rounding does not build
    // up.
    gain = target;
    writeNotifications();
    sendCloses();
}

LV2_Worker_Status TonvexPlugin::work(LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle,
                                     uint32_t size, const void* data)
{
    WorkRequest::Kind kind;
    if (size < sizeof kind)
        return LV2_WORKER_ERR_UNKNOWN;
    // Both kinds of request begin with their kind, which is read first because their sizes differ:
    // a bank file request is only as long as its path.
    std::memcpy(&kind, data, sizeof kind);
    if (kind == WorkRequest::Kind::LoadBanks)
        return loadBanks(respond, handle, size, data);
    if (size != sizeof(WorkRequest))
        return LV2_WORKER_ERR_UNKNOWN;
    WorkRequest request;
    std::memcpy(&request, data, sizeof request);
    if (request.kind == WorkRequest::Kind::Close) {
        for (tonvex_player* player : request.closed)
            tonvex_close(player);
        for (tonvex_banks* set : request.closedBanks)
            tonvex_banks_close(set);
        return LV2_WORKER_SUCCESS;
    }
    // A failed open is answered too, so that the audio thread can end its wait and remember the
    // choice that failed.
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
    // Ownership passes only with an answer the host accepted, so the worker still owns this synth
    // and closes it.
    tonvex_close(response.synth);
    return LV2_WORKER_ERR_NO_SPACE;
}

LV2_Worker_Status TonvexPlugin::loadBanks(LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle,
                                          uint32_t size, const void* data)
{
    BankFileRequest request;
    // The request must hold at least one byte of path and fit the struct it is copied into.
    if (size <= offsetof(BankFileRequest, path) || size > sizeof request)
        return LV2_WORKER_ERR_UNKNOWN;
    std::memcpy(&request, data, size);
    request.path[sizeof request.path - 1] = '\0';
    BanksResponse response;
    if (request.path[0]) {
        char message[512];
        if (tonvex_banks_open_file(request.path, &response.banks, message, sizeof message) != TONVEX_OK) {
            // No answer is sent after a failure, so the audio thread goes on with the set it has.
            lv2_log_error(&logger, "tonvex: %s (the banks stay as they were)\n", message);
            return LV2_WORKER_SUCCESS;
        }
        lv2_log_note(&logger, "tonvex: playing the banks of %s (tonvex --bank-file=FILE lists them)\n", request.path);
    }
    {
        // saveState reads savedPath from another thread, hence the lock. The audio thread keeps
        // its own copy in bankPath and need not wait for it.
        const std::lock_guard<std::mutex> held(savedLock);
        savedPath = request.path;
    }
    response.pathBytes = static_cast<uint32_t>(std::strlen(request.path) + 1);
    std::memcpy(response.path, request.path, response.pathBytes);
    const uint32_t responseSize = static_cast<uint32_t>(offsetof(BanksResponse, path) + response.pathBytes);
    for (int attempt = 0; attempt < RespondAttempts; ++attempt) {
        if (respond(handle, responseSize, &response) == LV2_WORKER_SUCCESS)
            return LV2_WORKER_SUCCESS;
        std::this_thread::sleep_for(RespondRetryDelay);
    }
    tonvex_banks_close(response.banks);
    return LV2_WORKER_ERR_NO_SPACE;
}

// Runs in the audio thread. A bank set is adopted at once, while a synth is only put aside until
// takeArrival, at the start of a block, decides what becomes of it.
LV2_Worker_Status TonvexPlugin::takeResponse(uint32_t size, const void* data)
{
    ResponseKind kind;
    if (size < sizeof kind)
        return LV2_WORKER_ERR_UNKNOWN;
    std::memcpy(&kind, data, sizeof kind);
    if (kind == ResponseKind::Banks) {
        BanksResponse response;
        if (size <= offsetof(BanksResponse, path) || size > sizeof response)
            return LV2_WORKER_ERR_UNKNOWN;
        std::memcpy(&response, data, size);
        response.path[sizeof response.path - 1] = '\0';
        adoptBanks(response.banks, response.path);
        return LV2_WORKER_SUCCESS;
    }
    // A second answer must not overwrite one not yet taken up, or the synth in it would be lost.
    if (size != sizeof(WorkResponse) || arrived)
        return LV2_WORKER_ERR_UNKNOWN;
    std::memcpy(&arrival, data, sizeof arrival);
    arrived = true;
    return LV2_WORKER_SUCCESS;
}
