#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/desktop/sound/HostOpl.h"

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

inline std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline uint32_t le32(const std::vector<uint8_t>& bytes, size_t offset)
{
    return bytes.size() < offset + 4 ? 0
                                     : bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
                                           static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

inline uint16_t le16(const std::vector<uint8_t>& bytes, size_t offset)
{
    return bytes.size() < offset + 2 ? 0 : static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

// A 16-bit stereo WAV as read back: the header fields the tests check and the samples.
struct WavContents {
    bool valid = false;  // RIFF/WAVE/fmt/data where a plain 44-byte header puts them
    uint32_t riffSize = 0;
    uint16_t format = 0;
    uint16_t channels = 0;
    uint32_t rateHz = 0;
    uint32_t byteRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bits = 0;
    uint32_t dataSize = 0;
    size_t fileSize = 0;
    std::vector<int16_t> samples;  // interleaved

    size_t frames() const { return samples.size() / 2; }
};

// Reads the plain layout that this program writes (and adplay's disk writer too: fmt, then data
// possibly after other chunks).
inline WavContents readWav(const std::string& path)
{
    const std::vector<uint8_t> bytes = readBytes(path);
    WavContents wav;
    wav.fileSize = bytes.size();
    if (bytes.size() < 44 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF" ||
        std::string(bytes.begin() + 8, bytes.begin() + 12) != "WAVE")
        return wav;
    wav.riffSize = le32(bytes, 4);
    size_t at = 12;
    bool haveFormat = false;
    while (at + 8 <= bytes.size()) {
        const std::string id(bytes.begin() + at, bytes.begin() + at + 4);
        const uint32_t size = le32(bytes, at + 4);
        const size_t body = at + 8;
        if (id == "fmt " && body + 16 <= bytes.size()) {
            wav.format = le16(bytes, body);
            wav.channels = le16(bytes, body + 2);
            wav.rateHz = le32(bytes, body + 4);
            wav.byteRate = le32(bytes, body + 8);
            wav.blockAlign = le16(bytes, body + 12);
            wav.bits = le16(bytes, body + 14);
            haveFormat = true;
        } else if (id == "data") {
            wav.dataSize = size;
            const size_t available = std::min<size_t>(size, bytes.size() - body);
            for (size_t i = 0; i + 1 < available; i += 2)
                wav.samples.push_back(static_cast<int16_t>(le16(bytes, body + i)));
            wav.valid = haveFormat;
            break;
        }
        at = body + size + (size & 1);
    }
    return wav;
}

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
