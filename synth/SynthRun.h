#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/Console.h"
#include "platform/Keyboard.h"
#include "synth/SynthEngine.h"

// What the synth's main loop needs of the machine: the console and keys, the input's end, the
// output's health and the capture files.
struct SynthIo {
    Console* console = nullptr;
    bool display = false;          // a terminal shows the screen
    Keyboard* keyboard = nullptr;  // null: no keys (no terminal, or standard input is the MIDI)
    std::function<bool()> inputEnded;
    std::function<bool(std::string& reason)> outputFailed;
    std::function<uint32_t()> stalls;
    std::function<void(uint32_t ms)> sleep;
    std::function<void(const CapturedWrite* writes, size_t count)> writeRegisters;
    std::function<void(const int16_t* samples, size_t frameCount)> writeFrames;
    std::string inputName;
    std::string outputName;
    double latencyMs = 0.0;
};

// The most a ring-out lasts after the input's end, and the quiet that ends it sooner.
constexpr double RingOutSeconds = 2.0;
constexpr double QuietSeconds = 0.1;

// Runs until a quit key, the end of the input (after the ring-out) or a failed output, while
// the audio side plays; returns the program's status (0, or 1 when the output failed).
int runSynth(SynthEngine& engine, SynthIo& io);
// Writes out what the captures hold; after the audio side has stopped, all of it.
void drainCaptures(SynthEngine& engine, SynthIo& io);
