/*
 * Passes port bytes straight to the real chip, if one is open, and pairs them into register writes
 * for the emulator and the captures. The captures take a write at once, while the emulator's waits
 * in `pendingWrites` with the frame at which it has to sound. advanceTo and renderTo later
 * generate the sound and apply the waiting writes on the way. finishOutputs ends the files but
 * renders nothing, so sound still due has to be rendered before it.
 */
#include "platform/desktop/sound/HostOpl.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <utility>

#include "platform/desktop/capture/CaptureFileNames.h"
#include "platform/desktop/capture/DroWriter.h"
#include "platform/desktop/ports/RealPorts.h"
#include "platform/desktop/sound/FrameQueue.h"
#include "platform/desktop/capture/RegisterLog.h"
#include "platform/desktop/capture/VgmWriter.h"
#include "platform/desktop/capture/WavWriter.h"

namespace {

constexpr uint16_t FirstIndexPort = 0x220;
constexpr uint16_t LastDataPort = 0x223;
// The emulator's status with both timers masked and no flag raised.
constexpr uint8_t IdleStatus = 0x00;
constexpr size_t RenderChunkFrames = 1024;
// Keeps seconds x rate far inside 64 bits, whatever the clock reports.
constexpr double MaxSeconds = 1.0e9;

} // namespace

// Defined here because the header only declares the writers and RealPorts, and the unique_ptr
// members need the complete types to destroy them.
HostOpl::HostOpl() = default;

std::unique_ptr<HostOpl> HostOpl::open(const HostOptions& options, std::string& error)
{
    auto opl = std::make_unique<HostOpl>();
    opl->sampleRateHz = options.sampleRateHz;
    if (options.opl != "emu" && options.opl != "ports" && options.opl != "none") {
        error = "tonvex: unknown OPL3 backend '" + options.opl + "' (emu, ports or none)";
        return nullptr;
    }
    const bool emulated = options.opl == "emu";
    if (!options.wavFile.empty() && !emulated) {
        error = "tonvex: --wav needs the emulator (--opl=emu), not --opl=" + options.opl;
        return nullptr;
    }
    if (options.sampleRateHz == 0) {
        error = "tonvex: the sample rate must be above 0 Hz";
        return nullptr;
    }

    // Checked before the ports or a file are opened, so that a refusal leaves nothing to undo.
    if (!captureFilesDistinct(options.wavFile, options.oplLogFile, options.droFile, options.vgmFile, error))
        return nullptr;

    // The ports first: opening them gives up root, so the files below belong to the user.
    if (options.opl == "ports") {
        opl->ports = RealPorts::open(error);
        if (!opl->ports)
            return nullptr;
    }
    // A live capture grows while the music plays; a run on the virtual clock is a conversion, and a file it
    // replaces keeps its content until the new one is complete.
    const OutputPlacement placement = options.fast ? OutputPlacement::KeepsOldUntilComplete : OutputPlacement::GrowsInPlace;
    // The chain stops at the first output that cannot be created, so `error` keeps that one's
    // reason and the later outputs are not tried.
    if ((!options.wavFile.empty() && !(opl->wav = WavWriter::create(options.wavFile, options.sampleRateHz, placement, error))) ||
        (!options.oplLogFile.empty() && !(opl->log = RegisterLog::create(options.oplLogFile, placement, error))) ||
        (!options.droFile.empty() && !(opl->dro = DroWriter::create(options.droFile, placement, error))) ||
        (!options.vgmFile.empty() && !(opl->vgm = VgmWriter::create(options.vgmFile, placement, error)))) {
        error = "tonvex: " + error;
        // The outputs opened before it are given up with the run.
        for (SignalSafeFile* file : opl->outputFiles())
            if (file)
                file->discard();
        return nullptr;
    }
    for (const SignalSafeFile* file : opl->outputFiles())
        if (file)
            opl->failures.watch(*file);

    // With --fast the loop's clock is virtual and runs far ahead of any sound card.
    opl->wantsSoundCard = emulated && !options.fast;
    // The emulator is made only when something takes its samples; a --fast run without a WAV file
    // does without it. The buffer holds two samples, left and right, for each frame of a chunk.
    if (opl->wantsSoundCard || opl->wav) {
        opl->emulator = makeEmulator(options.emulator, options.sampleRateHz);
        opl->hasEmulator = true;
        opl->renderBuffer.assign(2 * RenderChunkFrames, 0);
    }
    return opl;
}

void HostOpl::writePort(uint16_t port, uint8_t value)
{
    if (port < FirstIndexPort || port > LastDataPort)
        return;
    // The real chip gets index and data bytes alike and pairs them itself; writeRegister does not
    // reach it.
    if (ports)
        ports->write(port, value);
    // Each index port and the data port above it form one register set. Index 0x05 at 0x222 is
    // kept in selectedIndex[1]; data at 0x223 then gives set (0x223 - 0x220) / 2 = 1 and register
    // 1 << 8 | 0x05 = 0x105. The index stays selected, so more data goes to the same register.
    const int set = (port - FirstIndexPort) / 2;
    if ((port & 1) == 0) {
        selectedIndex[set] = value;
        return;
    }
    writeRegister(static_cast<uint16_t>(set << 8 | selectedIndex[set]), value);
}

uint8_t HostOpl::readPort(uint16_t port)
{
    if (port < FirstIndexPort || port > LastDataPort)
        return 0xFF;
    // Only the real chip is asked for its status; with the other backends the answer is constant,
    // whatever the timer registers were set to.
    if (ports)
        return ports->read(port);
    return IdleStatus;
}

double HostOpl::captureSeconds() const
{
    return currentSeconds ? currentSeconds() : lastAdvanceSeconds;
}

void HostOpl::dropEmulatorWithoutOutput()
{
    if (wav)
        return;
    // From here on writeRegister queues nothing and renderTo returns at once, so the writes still
    // waiting have to be cleared here.
    hasEmulator = false;
    pendingWrites.clear();
}

uint64_t HostOpl::frameAtSeconds(double seconds) const
{
    // The negated test also catches NaN, which a plain `seconds < 0` would let through to the
    // rounding.
    if (!(seconds >= 0.0))
        return 0;
    return static_cast<uint64_t>(std::llround(std::min(seconds, MaxSeconds) * sampleRateHz));
}

uint64_t HostOpl::currentFrame()
{
    const double seconds = captureSeconds();
    if (seconds != frameSeconds) {
        frameSeconds = seconds;
        frameAtFrameSeconds = frameAtSeconds(seconds);
    }
    return frameAtFrameSeconds;
}

void HostOpl::writeRegister(uint16_t reg, uint8_t value)
{
    if (hasEmulator) {
        // Never before what has been rendered or an earlier write: the clocks only go forwards.
        uint64_t frame = std::max(currentFrame(), renderedFrames);
        if (!pendingWrites.empty())
            frame = std::max(frame, pendingWrites.back().frame);
        // The frames in the queue never decrease, which lets renderTo look only at the next write
        // to know how far it may render.
        pendingWrites.push_back({frame, reg, value});
    }
    if (log)
        log->record(currentTick ? currentTick() : 0, reg, value);
    if (dro || vgm) {
        const double seconds = captureSeconds();
        if (dro)
            dro->write(seconds, reg, value);
        if (vgm)
            vgm->write(seconds, reg, value);
    }
}

void HostOpl::advanceTo(double seconds)
{
    if (!(seconds >= 0.0))
        return;
    seconds = std::min(seconds, MaxSeconds);
    // An earlier time does not move this back; it is the captures' time when `currentSeconds` is
    // not set, and the least at which they end.
    lastAdvanceSeconds = std::max(lastAdvanceSeconds, seconds);
    renderTo(frameAtSeconds(seconds));
}

void HostOpl::renderTo(uint64_t targetFrames)
{
    if (!hasEmulator)
        return;
    // With 0 frames rendered, a write at frame 100 and a target of 3000, the loop renders 100
    // frames, applies the write, then renders 1024, 1024 and 852.
    size_t applied = 0;
    for (;;) {
        // Due writes go in before the target is tested, so one stamped exactly at the target is
        // applied in this call. Whatever is left lies ahead of renderedFrames, so each pass below
        // renders at least one frame.
        while (applied < pendingWrites.size() && pendingWrites[applied].frame <= renderedFrames) {
            emulator.writeRegister(pendingWrites[applied].reg, pendingWrites[applied].value);
            ++applied;
        }
        if (renderedFrames >= targetFrames)
            break;
        const uint64_t until =
            applied < pendingWrites.size() ? std::min(targetFrames, pendingWrites[applied].frame) : targetFrames;
        const size_t frames = static_cast<size_t>(std::min<uint64_t>(until - renderedFrames, RenderChunkFrames));
        emulator.generate(renderBuffer.data(), frames);
        if (wav)
            wav->writeFrames(renderBuffer.data(), frames);
        // The queue has room for everything the clock lets the loop render.
        if (deviceQueue)
            deviceQueue->push(renderBuffer.data(), frames);
        renderedFrames += frames;
    }
    // Erased together after the loop, since each erase at the front of a vector moves all that
    // follows.
    pendingWrites.erase(pendingWrites.begin(), pendingWrites.begin() + static_cast<std::ptrdiff_t>(applied));
}

std::array<SignalSafeFile*, 4> HostOpl::outputFiles() const
{
    return {wav ? &wav->file : nullptr, log ? &log->file : nullptr, dro ? &dro->file : nullptr,
            vgm ? &vgm->file : nullptr};
}

bool HostOpl::finishOutputs()
{
    const double endSeconds = std::max(lastAdvanceSeconds, std::min(captureSeconds(), MaxSeconds));
    if (wav)
        wav->finish();
    if (dro)
        dro->finish(endSeconds);
    if (vgm)
        vgm->finish(endSeconds);
    if (log)
        log->finish();
    return failures.report();
}

HostOpl::~HostOpl()
{
    // The files are destroyed here, after the report, while `failures`, which watches them, still
    // exists. Left to the members' reverse order of declaration, `failures` would go first.
    finishOutputs();
    wav.reset();
    dro.reset();
    vgm.reset();
    log.reset();
    ports.reset();
}
