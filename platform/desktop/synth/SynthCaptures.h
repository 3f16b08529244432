#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/desktop/capture/FailureReport.h"
#include "synth/SynthEngine.h"
#include "synth/SynthOptions.h"

struct WavWriter;
struct RegisterLog;
struct DroWriter;
struct VgmWriter;
struct SignalSafeFile;

// The synth's output files, fed by the main loop from the engine's captures: the sound as WAV,
// the register stream as a log, a DRO or a VGM capture. Times come from the frames: the loop
// iteration that made a write for the log's tick, the frame's second for DRO and VGM.
struct SynthCaptures {
    // Opens every file the options name; on failure false and one line in `error`.
    bool open(const SynthOptions& options, unsigned sampleRateHz, std::string& error);
    bool wantsWrites() const { return log || dro || vgm; }
    bool wantsFrames() const { return wav != nullptr; }
    void writeRegisters(const CapturedWrite* writes, size_t count);
    void writeFrames(const int16_t* samples, size_t frameCount);
    // Ends the captures at the last frame rendered and finishes every file; each that failed is one line on
    // standard error, "tonvex-synth: FILE: reason" (a failed file took nothing more from the moment it failed).
    // True when none failed.
    bool finish(uint64_t endFrame);
    ~SynthCaptures();

    SynthCaptures();
    unsigned sampleRateHz = 44100;
    // Made before the files, so that on a signal it reports after they have been finished.
    FailureReport failures{"tonvex-synth"};
    std::unique_ptr<WavWriter> wav;
    std::unique_ptr<RegisterLog> log;
    std::unique_ptr<DroWriter> dro;
    std::unique_ptr<VgmWriter> vgm;

private:
    // Null where a capture is not written.
    std::array<SignalSafeFile*, 4> files() const;
};
