#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "emulator/OplEmulator.h"

// Which OPL3 core makes the sound. The values are the library's TONVEX_EMULATOR_* numbers.
enum class EmulatorChoice : uint8_t {
    Nuked = 0,           // the exact sound, computed by the project's own core
    Fast = 1,            // the DOSBox-derived core
    NukedReference = 2,  // Debian's Nuked OPL3, which the exact core matches sample for sample
};

// The names the programs take after --emulator=, in the order their help lists them.
struct EmulatorName {
    std::string_view name;
    EmulatorChoice choice;
};
inline constexpr std::array<EmulatorName, 3> EmulatorNames{{
    {"nuked", EmulatorChoice::Nuked},
    {"nuked-reference", EmulatorChoice::NukedReference},
    {"fast", EmulatorChoice::Fast},
}};

inline std::optional<EmulatorChoice> emulatorNamed(std::string_view name)
{
    for (const EmulatorName& entry : EmulatorNames)
        if (entry.name == name)
            return entry.choice;
    return std::nullopt;
}

inline std::string_view emulatorName(EmulatorChoice choice)
{
    for (const EmulatorName& entry : EmulatorNames)
        if (entry.choice == choice)
            return entry.name;
    return "nuked";
}

// "nuked|nuked-reference|fast", for a usage line.
inline std::string emulatorNameList(std::string_view separator = "|")
{
    std::string list;
    for (const EmulatorName& entry : EmulatorNames)
        list += (list.empty() ? std::string() : std::string(separator)) + std::string(entry.name);
    return list;
}

// A library number as a choice; none for a number no core has.
inline std::optional<EmulatorChoice> emulatorNumbered(int number)
{
    for (const EmulatorName& entry : EmulatorNames)
        if (static_cast<int>(entry.choice) == number)
            return entry.choice;
    return std::nullopt;
}

OplEmulator makeEmulator(EmulatorChoice choice, uint32_t sampleRateHz);
