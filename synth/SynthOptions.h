#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "emulator/EmulatorChoice.h"

// What a tonvex-synth command line asks for.
struct SynthOptions {
    enum class Input { Default, Jack, Alsa, Winmm, Raw };
    enum class Output { Default, Jack, Sdl, None };

    Input input = Input::Default;
    std::string rawPath;  // Raw: a file, FIFO or character device; "-" is standard input
    Output output = Output::Default;
    std::string name = "tonvex";
    std::vector<std::string> connect;
    int bank = 0;
    std::string bankFile;  // --bank-file: "" for the built-in banks
    int fourOpChannels = -1;  // -1: the bank's own choice
    EmulatorChoice emulator = EmulatorChoice::Nuked;
    unsigned sampleRateHz = 44100;
    bool rateGiven = false;
    unsigned latencyMs = 50;
    std::string wavFile;
    std::string oplLogFile;
    std::string droFile;
    std::string vgmFile;
    bool listInputs = false;  // --list-inputs, where the system has it
};

struct ParsedSynthCommandLine {
    enum class Outcome { Run, Done, Refused };
    Outcome outcome = Outcome::Refused;
    SynthOptions options;
    std::string text;  // Done: what to print on standard output; Refused: the error
    bool textAlone = false;  // Refused: the error is the whole message, without the usage
};

// Reads the arguments after the program name.
ParsedSynthCommandLine parseSynthCommandLine(const std::vector<std::string>& arguments);

std::string synthUsage();
