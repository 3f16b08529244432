#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "tools/banks/BankFormatReader.h"

// The bytes of one bank file with bounds-checked little-endian access. A reader asks `has` (or
// `require`, which also words the error) before it reads; the readers of values assume that check.
// Offsets are 64-bit so that a 32-bit offset from the file plus a size cannot wrap.
struct BankFileBytes {
    std::span<const uint8_t> bytes;
    std::string fileName;

    uint64_t size() const { return bytes.size(); }

    bool has(uint64_t offset, uint64_t count) const
    {
        return offset <= bytes.size() && count <= bytes.size() - offset;
    }

    // True when count bytes at offset are in the file; otherwise the error says which part of the
    // file ("instrument 12") is cut off, at the offset where the file ends or, for a part that
    // would start beyond it, at the part's own offset.
    bool require(uint64_t offset, uint64_t count, const std::string& part, BankFormatError& error) const
    {
        if (has(offset, count))
            return true;
        if (offset < size())
            error = {fileName, size(), "file ends inside " + part};
        else if (offset == size())
            error = {fileName, size(), "file ends before " + part};
        else
            error = {fileName, offset,
                     part + " lies past the end of the file (" + std::to_string(size()) + " bytes)"};
        return false;
    }

    bool fail(uint64_t offset, const std::string& message, BankFormatError& error) const
    {
        error = {fileName, offset, message};
        return false;
    }

    uint8_t u8(uint64_t at) const { return bytes[static_cast<size_t>(at)]; }
    int8_t s8(uint64_t at) const { return static_cast<int8_t>(u8(at)); }
    uint16_t u16(uint64_t at) const { return static_cast<uint16_t>(u8(at) | u8(at + 1) << 8); }
    int16_t s16(uint64_t at) const { return static_cast<int16_t>(u16(at)); }
    uint32_t u32(uint64_t at) const
    {
        return static_cast<uint32_t>(u16(at)) | static_cast<uint32_t>(u16(at + 2)) << 16;
    }
    const uint8_t* at(uint64_t offset) const { return bytes.data() + offset; }
};
