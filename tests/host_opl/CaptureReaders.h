/*
 * Decodes DRO and VGM captures into lists of register writes with absolute times, so that tests
 * can compare both formats with what was played. Each reader checks the signature and size, copies
 * the header fields, then walks the stream, adding delays to a running end time that stamps each
 * write. A reader that stops early returns what it has with ok still false, so callers must check
 * ok first.
 */
#pragma once
// DRO and VGM files read back the way players read them.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "HostOplTestSupport.h"

struct TimedWrite {
    uint64_t time;  // ms for DRO, 44100 Hz samples for VGM
    uint16_t reg;
    uint8_t value;
    bool operator==(const TimedWrite&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const TimedWrite& write)
{
    // The unary plus turns the byte into an int, which would otherwise print as a character. Hex
    // stays set on a stream, hence the return to decimal.
    return out << "{" << write.time << ", 0x" << std::hex << write.reg << ", 0x" << +write.value << std::dec << "}";
}

// Reads a DRO 2.0 file the way a player does; `ok` is false on anything out of place.
struct DroContents {
    bool ok = false;
    uint32_t pairs = 0, totalMs = 0;
    uint8_t hardware = 0, format = 0, compression = 0, shortCode = 0, longCode = 0;
    std::vector<uint8_t> codemap;
    std::vector<TimedWrite> writes;
    // Sum of the delays read so far, and so the time of the next write; at the end it can be
    // compared with the header's totalMs.
    uint64_t endMs = 0;
};

inline DroContents readDro(const std::string& path)
{
    const std::vector<uint8_t> bytes = readBytes(path);
    DroContents dro;
    // The size is tested first, so the header reads here and below stay within the 26 fixed bytes.
    if (bytes.size() < 26 || std::string(bytes.begin(), bytes.begin() + 8) != "DBRAWOPL" || le16(bytes, 8) != 2 ||
        le16(bytes, 10) != 0)
        return dro;
    dro.pairs = le32(bytes, 12);
    dro.totalMs = le32(bytes, 16);
    dro.hardware = bytes[20];
    dro.format = bytes[21];
    dro.compression = bytes[22];
    dro.shortCode = bytes[23];
    dro.longCode = bytes[24];
    const size_t mapLength = bytes[25];
    // The first test also keeps the unsigned subtraction in the second from wrapping around.
    if (bytes.size() < 26 + mapLength || (bytes.size() - 26 - mapLength) / 2 != dro.pairs)
        return dro;
    dro.codemap.assign(bytes.begin() + 26, bytes.begin() + 26 + static_cast<long>(mapLength));
    for (size_t at = 26 + mapLength; at + 1 < bytes.size(); at += 2) {
        const uint8_t code = bytes[at], value = bytes[at + 1];
        // Delay codes are tested before the map, since they are not indexes into it. Delays are
        // stored less one: 500 ms can be a long code with value 0 (256 ms) and a short code with
        // value 243 (244 ms). In other codes bit 7 picks the second register set, so 0x85 means
        // 0x100 plus the map's entry 5.
        if (code == dro.shortCode)
            dro.endMs += value + 1u;
        else if (code == dro.longCode)
            dro.endMs += (value + 1u) * 256;
        else if ((code & 0x7F) >= mapLength)
            return dro;
        else
            dro.writes.push_back(
                {dro.endMs, static_cast<uint16_t>((code & 0x80 ? 0x100 : 0) | dro.codemap[code & 0x7F]), value});
    }
    dro.ok = true;
    return dro;
}

struct VgmContents {
    bool ok = false;
    uint32_t eofOffset = 0, version = 0, gd3Offset = 0, totalSamples = 0, loopOffset = 0, loopSamples = 0,
             dataOffset = 0, ymf262ClockHz = 0;
    size_t fileSize = 0;
    std::vector<TimedWrite> writes;
    uint64_t endSamples = 0;
    bool ended = false;  // 0x66 closes the data, with nothing after it
};

inline VgmContents readVgm(const std::string& path)
{
    const std::vector<uint8_t> bytes = readBytes(path);
    VgmContents vgm;
    vgm.fileSize = bytes.size();
    if (bytes.size() < 0x100 || std::string(bytes.begin(), bytes.begin() + 4) != "Vgm ")
        return vgm;
    vgm.eofOffset = le32(bytes, 0x04);
    vgm.version = le32(bytes, 0x08);
    vgm.gd3Offset = le32(bytes, 0x14);
    vgm.totalSamples = le32(bytes, 0x18);
    vgm.loopOffset = le32(bytes, 0x1C);
    vgm.loopSamples = le32(bytes, 0x20);
    vgm.dataOffset = le32(bytes, 0x34);
    vgm.ymf262ClockHz = le32(bytes, 0x5C);
    // The offset counts from its own field at 0x34, so 0xCC leads to 0x100. Widening it first
    // keeps a huge value from wrapping. Each command moves at on by its own length.
    for (size_t at = 0x34 + size_t{vgm.dataOffset}; at < bytes.size();) {
        const uint8_t command = bytes[at];
        // A command cut off by the end of the file fails this test and ends in the last branch,
        // leaving ok false.
        if ((command == 0x5E || command == 0x5F) && at + 2 < bytes.size()) {
            vgm.writes.push_back({vgm.endSamples, static_cast<uint16_t>((command == 0x5F ? 0x100 : 0) | bytes[at + 1]),
                                  bytes[at + 2]});
            at += 3;
        } else if (command == 0x61 && at + 2 < bytes.size()) {
            vgm.endSamples += le16(bytes, at + 1);
            at += 3;
        } else if (command == 0x62 || command == 0x63) {
            // These are one frame at 44100 Hz: 44100 / 60 = 735 and 44100 / 50 = 882.
            vgm.endSamples += command == 0x62 ? 735 : 882;
            ++at;
        } else if (command >= 0x70 && command <= 0x7F) {
            // The low four bits hold the wait less one, so 0x70 waits 1 sample and 0x7F waits 16.
            vgm.endSamples += command - 0x70u + 1;
            ++at;
        } else if (command == 0x66) {
            vgm.ended = at + 1 == bytes.size();
            break;
        } else {
            return vgm;
        }
    }
    // Data that runs out without 0x66 also gets here, so ended must be checked separately.
    vgm.ok = true;
    return vgm;
}
