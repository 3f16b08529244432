#pragma once
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// WAV files read back, for the tests of what the programs write.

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

// Reads the plain layout that the programs write (and adplay's disk writer too: fmt, then data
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
