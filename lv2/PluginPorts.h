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
    PortCount = 7,
};

inline constexpr int MaxFourOpChannels = 6;
inline constexpr float MinGainDb = -60.0f;
inline constexpr float MaxGainDb = 12.0f;
