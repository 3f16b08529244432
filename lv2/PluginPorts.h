#pragma once
#include <cstdint>

// The plugin's identity and ports, shared by the plugin and the generator of its Turtle file.
inline constexpr const char* PluginUri = "urn:tonvex:synth";
inline constexpr const char* PluginBinary = "tonvex";  // the module's name in the bundle, without suffix

enum PluginPort : uint32_t {
    MidiInPort = 0,
    LeftOutPort = 1,
    RightOutPort = 2,
    BankPort = 3,
    FourOpPort = 4,
    EmulatorPort = 5,
    GainPort = 6,
    NotifyPort = 7,
    PortCount = 8,
};

// The bank file, a parameter set with patch:Set on the MIDI port and kept in the host's state.
inline constexpr const char* BankFileUri = "urn:tonvex:synth#bank_file";
// The longest bank file path taken, with its ending 0.
inline constexpr uint32_t MaxBankPathBytes = 4096;

inline constexpr int MaxFourOpChannels = 6;
inline constexpr float MinGainDb = -60.0f;
inline constexpr float MaxGainDb = 12.0f;
