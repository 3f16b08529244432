#pragma once
// Small writers of each bank format, so that every test builds the file it reads.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fm/banks/OperatorPair.h"

struct ByteWriter {
    std::vector<uint8_t> bytes;

    void u8(unsigned value) { bytes.push_back(static_cast<uint8_t>(value)); }
    void u16(unsigned value)
    {
        u8(value & 0xFF);
        u8(value >> 8 & 0xFF);
    }
    void u32(uint32_t value)
    {
        u16(value & 0xFFFF);
        u16(value >> 16);
    }
    template <size_t N>
    void raw(const std::array<uint8_t, N>& values)
    {
        bytes.insert(bytes.end(), values.begin(), values.end());
    }
    // Exactly width bytes: the text, then NULs.
    void text(std::string_view value, size_t width)
    {
        for (size_t i = 0; i < width; ++i)
            u8(i < value.size() ? static_cast<unsigned char>(value[i]) : 0);
    }
    void putU16(size_t at, unsigned value)
    {
        bytes[at] = static_cast<uint8_t>(value & 0xFF);
        bytes[at + 1] = static_cast<uint8_t>(value >> 8 & 0xFF);
    }
};

// "30 F0 F3 01 30 F1 F4 01 54 00 0A +12": a pair in field order, for readable comparisons.
inline std::string pairText(const OperatorPair& p)
{
    char text[64];
    std::snprintf(text, sizeof text, "%02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %+d", p.modulatorFlags,
                  p.modulatorAttackDecay, p.modulatorSustainRelease, p.modulatorWaveform, p.carrierFlags,
                  p.carrierAttackDecay, p.carrierSustainRelease, p.carrierWaveform, p.modulatorScaleLevel,
                  p.carrierScaleLevel, p.feedbackConnection, p.fineTune);
    return text;
}

// --- DMX GENMIDI / OP2 ---

// The 16 bytes of a voice: modulator 20 60 80 E0, KSL, TL, C0, carrier 20 60 80 E0, KSL, TL,
// unused, note offset.
struct Op2Voice {
    std::array<uint8_t, 13> registers{};
    int16_t noteOffset = 0;
};

struct Op2Record {
    uint16_t flags = 0;
    uint8_t detune = 128;
    uint8_t fixedNote = 0;
    Op2Voice first, second;
    std::string name;
};

inline std::vector<uint8_t> op2File(const std::vector<Op2Record>& records)
{
    constexpr size_t RecordCount = 175;
    ByteWriter out;
    out.text("#OPL_II#", 8);
    for (size_t i = 0; i < RecordCount; ++i) {
        const Op2Record record = i < records.size() ? records[i] : Op2Record{};
        out.u16(record.flags);
        out.u8(record.detune);
        out.u8(record.fixedNote);
        for (const Op2Voice* voice : {&record.first, &record.second}) {
            out.raw(voice->registers);
            out.u8(0);
            out.u16(static_cast<uint16_t>(voice->noteOffset));
        }
    }
    for (size_t i = 0; i < RecordCount; ++i)
        out.text(i < records.size() ? records[i].name : "", 32);
    return out.bytes;
}

// A WAD file: the header, the lumps' bytes one after another, then the directory.
struct WadLump {
    std::string name;
    std::vector<uint8_t> bytes;
};

inline std::vector<uint8_t> wadFile(const std::vector<WadLump>& lumps)
{
    ByteWriter data;
    ByteWriter directory;
    for (const WadLump& lump : lumps) {
        directory.u32(static_cast<uint32_t>(12 + data.bytes.size()));
        directory.u32(static_cast<uint32_t>(lump.bytes.size()));
        directory.text(lump.name, 8);
        data.bytes.insert(data.bytes.end(), lump.bytes.begin(), lump.bytes.end());
    }
    ByteWriter out;
    out.text("PWAD", 4);
    out.u32(static_cast<uint32_t>(lumps.size()));
    out.u32(static_cast<uint32_t>(12 + data.bytes.size()));
    out.bytes.insert(out.bytes.end(), data.bytes.begin(), data.bytes.end());
    out.bytes.insert(out.bytes.end(), directory.bytes.begin(), directory.bytes.end());
    return out.bytes;
}

// --- Global Timbre Library ---

// The 11 bytes of a block: modulator 20 40 60 80 E0, C0, carrier 20 40 60 80 E0.
using GtlBlock = std::array<uint8_t, 11>;

struct GtlTimbre {
    uint8_t patch = 0;
    uint8_t bank = 0;
    int8_t transpose = 0;
    GtlBlock first{};
    std::optional<GtlBlock> second;  // a 25-byte four-op timbre
    size_t extraBytes = 0;           // counted in the length after the blocks
};

// The header list with its FF FF end, then the timbres in order.
inline std::vector<uint8_t> gtlFile(const std::vector<GtlTimbre>& timbres)
{
    ByteWriter out;
    size_t offset = timbres.size() * 6 + 2;
    for (const GtlTimbre& timbre : timbres) {
        out.u8(timbre.patch);
        out.u8(timbre.bank);
        out.u32(static_cast<uint32_t>(offset));
        offset += 3 + 11 + (timbre.second ? 11 : 0) + timbre.extraBytes;
    }
    out.u8(0xFF);
    out.u8(0xFF);
    for (const GtlTimbre& timbre : timbres) {
        out.u16(static_cast<unsigned>(3 + 11 + (timbre.second ? 11 : 0) + timbre.extraBytes));
        out.u8(static_cast<uint8_t>(timbre.transpose));
        out.raw(timbre.first);
        if (timbre.second)
            out.raw(*timbre.second);
        for (size_t i = 0; i < timbre.extraBytes; ++i)
            out.u8(0xEE);
    }
    return out.bytes;
}

// --- AdLib / HMI .BNK ---

// One operator, a byte a field: ksl, mult, feedback, attack, sustain, eg, decay, release, tl, am,
// vib, ksr, con.
using BnkOperator = std::array<uint8_t, 13>;

struct BnkInstrument {
    std::string name;
    uint16_t dataIndex = 0;
    bool used = true;
    uint8_t mode = 0;
    uint8_t percussionVoice = 0;
    BnkOperator modulator{}, carrier{};
    uint8_t modulatorWave = 0, carrierWave = 0;
};

// Header, names, data: every instrument has its own data record, at its data index.
inline std::vector<uint8_t> bnkFile(const std::vector<BnkInstrument>& instruments)
{
    size_t dataRecords = 0;
    unsigned used = 0;
    for (const BnkInstrument& instrument : instruments) {
        dataRecords = std::max<size_t>(dataRecords, instrument.dataIndex + 1u);
        used += instrument.used ? 1 : 0;
    }
    const size_t namesAt = 28;
    const size_t dataAt = namesAt + 12 * instruments.size();
    ByteWriter out;
    out.u8(1);
    out.u8(0);
    out.text("ADLIB-", 6);
    out.u16(used);
    out.u16(static_cast<unsigned>(instruments.size()));
    out.u32(static_cast<uint32_t>(namesAt));
    out.u32(static_cast<uint32_t>(dataAt));
    out.text("", 8);
    for (const BnkInstrument& instrument : instruments) {
        out.u16(instrument.dataIndex);
        out.u8(instrument.used ? 1 : 0);
        out.text(instrument.name, 9);
    }
    out.bytes.resize(dataAt + 30 * dataRecords);
    for (const BnkInstrument& instrument : instruments) {
        ByteWriter record;
        record.u8(instrument.mode);
        record.u8(instrument.percussionVoice);
        record.raw(instrument.modulator);
        record.raw(instrument.carrier);
        record.u8(instrument.modulatorWave);
        record.u8(instrument.carrierWave);
        std::copy(record.bytes.begin(), record.bytes.end(), out.bytes.begin() + dataAt + 30 * instrument.dataIndex);
    }
    return out.bytes;
}

// --- Sound Blaster .IBK and .SBI ---

// The 16-byte instrument: modulator, carrier 20; 40; 60; 80; E0; C0; percussion voice,
// transpose, drum pitch, padding.
using SbInstrument = std::array<uint8_t, 16>;

struct IbkInstrument {
    uint8_t index = 0;
    SbInstrument bytes{};
    std::string name;
};

inline std::vector<uint8_t> ibkFile(const std::vector<IbkInstrument>& instruments)
{
    std::vector<uint8_t> file(3204, 0);
    file[0] = 'I';
    file[1] = 'B';
    file[2] = 'K';
    file[3] = 0x1A;
    for (const IbkInstrument& instrument : instruments) {
        std::copy(instrument.bytes.begin(), instrument.bytes.end(), file.begin() + 4 + 16 * instrument.index);
        for (size_t i = 0; i < instrument.name.size() && i < 9; ++i)
            file[0x804 + 9 * instrument.index + i] = static_cast<uint8_t>(instrument.name[i]);
    }
    return file;
}

inline std::vector<uint8_t> sbiFile(const SbInstrument& instrument, const std::string& name,
                                    uint8_t signatureEnd = 0x1A)
{
    ByteWriter out;
    out.text("SBI", 3);
    out.u8(signatureEnd);
    out.text(name, 32);
    out.raw(instrument);
    return out.bytes;
}
