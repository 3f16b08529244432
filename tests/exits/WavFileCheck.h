#pragma once
#include <cstdint>
#include <string>

// What is wrong with a WAV file that should be 16-bit stereo PCM with the canonical 44-byte
// header and at least one frame of sound; empty when nothing is.
inline std::string wavFault(const std::string& file, uint32_t sampleRateHz)
{
    constexpr size_t HeaderBytes = 44;
    if (file.size() < HeaderBytes)
        return "only " + std::to_string(file.size()) + " bytes";
    auto le16 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(file[at]) | static_cast<uint8_t>(file[at + 1]) << 8);
    };
    auto le32 = [&](size_t at) { return le16(at) | le16(at + 2) << 16; };
    std::string fault;
    auto expect = [&](bool holds, const std::string& what) {
        if (!holds)
            fault += what + "; ";
    };
    const uint64_t size = file.size();
    expect(file.compare(0, 4, "RIFF") == 0 && file.compare(8, 8, "WAVEfmt ") == 0, "not a RIFF WAVE file");
    expect(le32(4) == size - 8, "RIFF size " + std::to_string(le32(4)) + " in a file of " + std::to_string(size));
    expect(le32(16) == 16 && le16(20) == 1, "not plain PCM");
    expect(le16(22) == 2 && le16(34) == 16 && le16(32) == 4, "not 16-bit stereo");
    expect(le32(24) == sampleRateHz && le32(28) == sampleRateHz * 4, "wrong rate");
    expect(file.compare(36, 4, "data") == 0, "no data chunk at byte 36");
    expect(le32(40) == size - HeaderBytes,
           "data size " + std::to_string(le32(40)) + " in a file of " + std::to_string(size));
    expect(le32(40) % 4 == 0, "a part frame");
    expect(le32(40) > 0, "no sound at all");
    return fault;
}
