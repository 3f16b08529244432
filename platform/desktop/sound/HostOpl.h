#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/capture/FailureReport.h"
#include "platform/desktop/main/HostOptions.h"
#include "emulator/OplEmulator.h"

struct FrameQueue;
struct WavWriter;
struct RegisterLog;
struct RealPorts;
struct DroWriter;
struct VgmWriter;
struct SignalSafeFile;

// The OPL3 at ports 0x220-0x223 on Linux: pairs each index write with the data write after it
// into one register write and hands it to the chosen backend (emulator to the sound card and/or
// a WAV file, the real chip, or nothing) and to the register captures. The emulator renders in
// blocks, each register write applied at the sample of the loop's time when it was made.
struct HostOpl {
    // Opens what the options choose, except the sound card, which LiveSound opens when playback starts. On failure
    // returns nullptr and sets `error` to one clear line (no trailing newline), e.g. "tonvex: cannot create 'out.wav':
    // Permission denied", "tonvex: out.wav: No space left on device" (not even the header could be written) or the
    // port-permission message; the files opened before are then given up. On the virtual clock (--fast) a file that
    // exists keeps its content until the new one is complete; live captures grow under their names.
    static std::unique_ptr<HostOpl> open(const HostOptions& options, std::string& error);
    void writePort(uint16_t port, uint8_t value);  // 0x220-0x223
    // A whole register write (9-bit register), as the ports would pair it; not for the real chip.
    void writeRegister(uint16_t reg, uint8_t value);
    uint8_t readPort(uint16_t port);               // status reads
    // Generates the emulated sound for the loop's time up to `seconds` (monotonic, from 0 at start) and sends it to
    // the sound card and/or the WAV file.
    void advanceTo(double seconds);
    // The same up to a frame; a frame at or before the last one rendered renders nothing.
    void renderTo(uint64_t frame);
    uint64_t frameAtSeconds(double seconds) const;
    // The frame at which a register write made now sounds: the loop's time, or the last render's end without it.
    uint64_t currentFrame();
    // No real chip and no capture takes the writes: the emulator, if any, is all that hears them.
    bool onlyEmulatorHears() const { return !ports && !log && !dro && !vgm; }
    // No card after all: without a WAV file the emulator has nobody to play to.
    void dropEmulatorWithoutOutput();
    // Number of timer ticks since the player sped the timer up (0 before): set by main, read for --opl-log and for
    // capture timing. Capture delays and the samples of the emulator's writes come from the loop's clock:
    // `currentSeconds` (also set by main).
    std::function<uint32_t()> currentTick;
    std::function<double()> currentSeconds;
    // Finishes every output file (valid WAV/DRO/VGM headers, temporary files renamed into place) and reports each
    // that failed in one line on standard error, "tonvex: FILE: reason", once; true when none failed. A failed
    // output took no more writes from the moment it failed, and the sound went on.
    bool finishOutputs();
    ~HostOpl();  // finishOutputs()

    HostOpl();
    HostOpl(const HostOpl&) = delete;
    HostOpl& operator=(const HostOpl&) = delete;

    uint32_t sampleRateHz = 44100;
    uint8_t selectedIndex[2] = {0, 0};  // the last index written to each register set
    bool hasEmulator = false;
    bool wantsSoundCard = false;  // the emulator, played live
    OplEmulator emulator;
    uint64_t renderedFrames = 0;
    double lastAdvanceSeconds = 0.0;
    std::vector<int16_t> renderBuffer;
    struct TimedWrite {
        uint64_t frame;
        uint16_t reg;
        uint8_t value;
    };
    std::vector<TimedWrite> pendingWrites;  // in the order made, not yet given to the emulator
    FrameQueue* deviceQueue = nullptr;      // the sound card's, while live sound plays
    std::unique_ptr<WavWriter> wav;
    std::unique_ptr<RealPorts> ports;
    std::unique_ptr<RegisterLog> log;
    std::unique_ptr<DroWriter> dro;
    std::unique_ptr<VgmWriter> vgm;

private:
    // Made before the files, so that on a signal it reports after they have been finished.
    FailureReport failures{"tonvex"};
    // Null where an output is not written.
    std::array<SignalSafeFile*, 4> outputFiles() const;
    double captureSeconds() const;
    // The loop's time stands still between halts on a virtual clock: its frame is worked out once.
    double frameSeconds = 0.0;
    uint64_t frameAtFrameSeconds = 0;
};
