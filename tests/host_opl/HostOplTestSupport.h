#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/desktop/sound/HostOpl.h"
#include "support/WavContents.h"

// A fresh directory for one test's files, removed afterwards.
struct ScratchDirectory {
    std::filesystem::path path;
    ScratchDirectory()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tonvex-hostopl-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            path = pattern;
    }
    ~ScratchDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string file(const std::string& name) const { return (path / name).string(); }
};

inline std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One register write the way the player's register layer makes it: index, six status reads,
// data, 35 status reads.
inline void writeRegister(HostOpl& opl, uint16_t reg, uint8_t value)
{
    const uint16_t port = static_cast<uint16_t>(0x220 + 2 * (reg >> 8));
    opl.writePort(port, static_cast<uint8_t>(reg));
    for (int i = 0; i < 6; ++i)
        opl.readPort(port);
    opl.writePort(static_cast<uint16_t>(port + 1), value);
    for (int i = 0; i < 35; ++i)
        opl.readPort(port);
}

// Options for a run without the sound card.
inline HostOptions quietOptions(const std::string& opl = "emu")
{
    HostOptions options;
    options.opl = opl;
    options.fast = true;
    return options;
}

// The player's chip reset, then pair 0 of the instrument tables on FM channel 0 keyed on at
// MIDI note 60 (block 3, F-number 688) with the default volume: a sound at about 261 Hz.
inline void playMiddleC(HostOpl& opl)
{
    const uint16_t reset[][2] = {{0x004, 0x60}, {0x004, 0x80}, {0x105, 0x00}, {0x105, 0x01},
                                 {0x105, 0x00}, {0x001, 0x20}, {0x0BD, 0x00}, {0x105, 0x01}, {0x104, 0x00}};
    for (const auto& write : reset)
        writeRegister(opl, write[0], static_cast<uint8_t>(write[1]));
    const uint16_t note[][2] = {{0x020, 0x01}, {0x023, 0x01}, {0x060, 0xF2}, {0x063, 0xF2}, {0x080, 0xF4},
                                {0x083, 0xF7}, {0x0E0, 0x00}, {0x0E3, 0x00}, {0x0C0, 0x38}, {0x040, 0x92},
                                {0x043, 0x0A}, {0x0A0, 0xB0}, {0x0B0, 0x2E}};
    for (const auto& write : note)
        writeRegister(opl, write[0], static_cast<uint8_t>(write[1]));
}
