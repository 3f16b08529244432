/*
 * Runs one synth at a time for the audio side and swaps in another without making it wait. The
 * main thread opens a synth in prepareBank and leaves it in `incoming`; render takes it at the
 * start of a block and puts the old one in `retired`, from where collect closes it. Whichever
 * thread gets a pointer out of these slots by an exchange owns it. framesRendered is the clock of
 * the whole run, and playerStart turns it into the current synth's own frames.
 */
#include "synth/SynthEngine.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr size_t CapturedWriteSlots = size_t{1} << 20;  // 20 s of the densest music
constexpr size_t CapturedFrameSeconds = 10;
constexpr size_t InputChunkBytes = 256;
// -54 dB of full scale: well above the floor the chip keeps after its notes have died away (a
// few steps of either sign from each channel).
constexpr int LoudSample = 64;

// Runs while the synth still belongs to the main thread, so the vector may grow here. takeIncoming
// puts recordWrite in its place before the audio side renders with this synth.
void recordSetUpWrite(void* user, uint64_t frame, uint16_t reg, uint8_t value)
{
    static_cast<PreparedPlayer*>(user)->setUpWrites.push_back({frame, reg, value});
}

void closePrepared(PreparedPlayer* prepared)
{
    if (!prepared)
        return;
    tonvex_close(prepared->player);
    delete prepared;
}

} // namespace

// A capture that is off gets a ring of one write or two samples. With frames captured at 44100 Hz
// the ring has 2 * 10 * 44100 = 882000 samples.
SynthEngine::SynthEngine(const SynthEngineSettings& settings)
    : settings(settings), writes(settings.captureWrites ? CapturedWriteSlots : 1),
      samples(settings.captureFrames ? 2 * CapturedFrameSeconds * settings.sampleRateHz : 2)
{
}

// The audio side must have stopped calling render: `current` is a plain pointer, closed here with
// no exchange to guard it.
SynthEngine::~SynthEngine()
{
    closePrepared(current);
    closePrepared(incoming.exchange(nullptr));
    closePrepared(retired.exchange(nullptr));
}

int SynthEngine::prepareBank(int newBank)
{
    auto prepared = new PreparedPlayer;
    prepared->bank = newBank;
    tonvex_settings s;
    tonvex_default_settings(&s);
    s.bank = newBank;
    s.four_op_channels = settings.fourOpChannels;
    s.sample_rate = settings.sampleRateHz;
    s.emulator = static_cast<int>(settings.emulator);
    if (settings.captureWrites) {
        s.register_callback = recordSetUpWrite;
        s.register_user = prepared;
    }
    int status = tonvex_synth_open(&s, &prepared->player);
    if (status == TONVEX_OK && settings.keepScreen)
        status = tonvex_set_display(prepared->player, 1);
    if (status != TONVEX_OK) {
        closePrepared(prepared);
        return status;
    }
    // The audio side takes it at its next block; one that it never took is replaced.
    closePrepared(incoming.exchange(prepared, std::memory_order_acq_rel));
    return TONVEX_OK;
}

void SynthEngine::collect()
{
    closePrepared(retired.exchange(nullptr, std::memory_order_acq_rel));
}

bool SynthEngine::idle() const
{
    return input.readable() == 0 && pendingMessages.load(std::memory_order_acquire) == 0 &&
           incoming.load(std::memory_order_acquire) == nullptr;
}

void SynthEngine::recordWrite(void* user, uint64_t frame, uint16_t reg, uint8_t value)
{
    SynthEngine& engine = *static_cast<SynthEngine*>(user);
    if (!engine.writes.push(CapturedWrite{engine.playerStart + frame, reg, value}))
        engine.lostCaptures.fetch_add(1, std::memory_order_relaxed);
}

void SynthEngine::takeIncoming()
{
    // The last synth let go must be closed first: the audio side never frees memory itself.
    if (!incoming.load(std::memory_order_acquire) || retired.load(std::memory_order_acquire))
        return;
    PreparedPlayer* next = incoming.exchange(nullptr, std::memory_order_acq_rel);
    if (!next)
        return;
    // The new synth counts from its own frame 0. Taken at run frame 88200, its write at frame 100
    // is captured as 88300, so playerStart must be set before the set-up writes are passed on.
    playerStart = framesRendered.load(std::memory_order_relaxed);
    for (const CapturedWrite& w : next->setUpWrites)
        recordWrite(this, w.frame, w.reg, w.value);
    if (settings.captureWrites)
        tonvex_set_register_callback(next->player, recordWrite, this);
    retired.store(current, std::memory_order_release);
    current = next;
    shown.store(next->player, std::memory_order_release);
    bank.store(next->bank, std::memory_order_release);
}

void SynthEngine::sendInput()
{
    uint8_t chunk[InputChunkBytes];
    for (;;) {
        const size_t n = input.peek(chunk, sizeof chunk);
        if (n == 0 || tonvex_synth_send(current->player, 0, chunk, n) != TONVEX_OK)
            return;  // a full queue keeps the bytes for the next block
        input.drop(n);
    }
}

void SynthEngine::capture(const int16_t* frames, size_t count)
{
    // The search goes backwards, so the first hit is the latest loud sample; sample 301 gives
    // frame 150 of the block. framesRendered must still be the block's start here, so render
    // advances it after capture.
    for (size_t i = 2 * count; i-- > 0;)
        if (std::abs(int{frames[i]}) >= LoudSample) {
            lastLoudFrame.store(framesRendered.load(std::memory_order_relaxed) + i / 2, std::memory_order_relaxed);
            break;
        }
    if (settings.captureFrames && samples.push(frames, 2 * count) < 2 * count)
        lostCaptures.fetch_add(1, std::memory_order_relaxed);
}

void SynthEngine::render(int16_t* frames, size_t count, const TimedEvent* events, size_t eventCount)
{
    takeIncoming();
    // Until a first synth is taken the block is silent but the clock runs on. Input bytes and a
    // request for all sound off stay waiting.
    if (!current) {
        std::fill(frames, frames + 2 * count, int16_t{0});
        capture(frames, count);
        framesRendered.fetch_add(count, std::memory_order_relaxed);
        return;
    }
    // Controller 120 is MIDI's All Sound Off, sent on the 16 channels ahead of the waiting input,
    // so that notes in those bytes come after it.
    if (allSoundOff.exchange(false, std::memory_order_acq_rel))
        for (uint8_t channel = 0; channel < 16; ++channel) {
            const uint8_t message[3] = {static_cast<uint8_t>(0xB0 | channel), 120, 0};
            tonvex_synth_send(current->player, 0, message, sizeof message);
        }
    sendInput();
    // Events are timed in the synth's own frames: at run frame 90000 with playerStart 88200, an
    // offset of 64 becomes frame 1864.
    const uint64_t start = framesRendered.load(std::memory_order_relaxed) - playerStart;
    for (size_t i = 0; i < eventCount; ++i)
        if (tonvex_synth_send(current->player, start + events[i].offset, events[i].bytes, events[i].size) != TONVEX_OK)
            lostMessages.fetch_add(1, std::memory_order_relaxed);
    tonvex_render(current->player, frames, count);
    capture(frames, count);
    framesRendered.fetch_add(count, std::memory_order_relaxed);
    pendingMessages.store(tonvex_synth_pending(current->player), std::memory_order_release);
}
