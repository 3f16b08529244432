/*
 * Writes the synth's sound and register writes to the capture files that the options name. Times
 * are worked out from frame numbers at the rate given to open, not from a clock, so the files
 * agree with the sound however late the main loop delivers the blocks. The order is open, then any
 * number of writeRegisters and writeFrames calls, then finish, which also closes the files.
 */
#include "platform/desktop/synth/SynthCaptures.h"

#include <cmath>
#include <iterator>
#include <utility>

#include "platform/desktop/capture/CaptureFileNames.h"
#include "platform/desktop/capture/DroWriter.h"
#include "platform/desktop/capture/RegisterLog.h"
#include "platform/desktop/capture/VgmWriter.h"
#include "platform/desktop/capture/WavWriter.h"
#include "player/IterationTiming.h"

SynthCaptures::SynthCaptures() = default;
SynthCaptures::~SynthCaptures() = default;

bool SynthCaptures::open(const SynthOptions& options, unsigned rate, std::string& error)
{
    sampleRateHz = rate;
    if (!captureFilesDistinct(options.wavFile, options.oplLogFile, options.droFile, options.vgmFile, error))
        return false;
    // Live captures: they grow under their names while the synth plays.
    constexpr OutputPlacement Live = OutputPlacement::GrowsInPlace;
    // The first file that fails ends the chain, so `error` holds its reason and later files are
    // not created.
    if ((!options.wavFile.empty() && !(wav = WavWriter::create(options.wavFile, rate, Live, error))) ||
        (!options.oplLogFile.empty() && !(log = RegisterLog::create(options.oplLogFile, Live, error))) ||
        (!options.droFile.empty() && !(dro = DroWriter::create(options.droFile, Live, error))) ||
        (!options.vgmFile.empty() && !(vgm = VgmWriter::create(options.vgmFile, Live, error)))) {
        // The files opened before it are given up with the run.
        for (SignalSafeFile* file : files())
            if (file)
                file->discard();
        return false;
    }
    // Watched only when all the files are open; a failed open answers through `error` instead.
    for (const SignalSafeFile* file : files())
        if (file)
            failures.watch(*file);
    return true;
}

std::array<SignalSafeFile*, 4> SynthCaptures::files() const
{
    return {wav ? &wav->file : nullptr, log ? &log->file : nullptr, dro ? &dro->file : nullptr,
            vgm ? &vgm->file : nullptr};
}

void SynthCaptures::writeRegisters(const CapturedWrite* writes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const CapturedWrite& w = writes[i];
        // At 44100 Hz, frame 22050 is 0.5 seconds.
        const double seconds = static_cast<double>(w.frame) / sampleRateHz;
        // The loop iteration that made the write: the log's tick.
        const double tick = seconds * static_cast<double>(TimerInputClockHz) / PlaybackTickPeriods;
        // Rounded to the nearest tick, because a frame seldom falls exactly on one: 41.98 is
        // logged as 42, where cutting off would give 41.
        if (log)
            log->record(static_cast<uint32_t>(std::llround(tick)), w.reg, w.value);
        if (dro)
            dro->write(seconds, w.reg, w.value);
        if (vgm)
            vgm->write(seconds, w.reg, w.value);
    }
}

void SynthCaptures::writeFrames(const int16_t* samples, size_t frameCount)
{
    if (wav)
        wav->writeFrames(samples, frameCount);
}

bool SynthCaptures::finish(uint64_t endFrame)
{
    // The end comes from the last frame rendered, not the last write, so the DRO and VGM files
    // also cover the time after that write.
    const double seconds = static_cast<double>(endFrame) / sampleRateHz;
    if (wav)
        wav->finish();
    if (log)
        log->finish();
    if (dro)
        dro->finish(seconds);
    if (vgm)
        vgm->finish(seconds);
    // Asked after every finish, so that errors in completing a file count too, and before the
    // resets, while the watched files still exist.
    const bool written = failures.report();
    wav.reset();
    log.reset();
    dro.reset();
    vgm.reset();
    return written;
}
