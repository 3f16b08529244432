/*
 * Finds a named lump in a WAD image held in memory. The header gives the directory's place and
 * length, and the directory is checked against the file size before any entry is read, which is
 * what lets readU32 and lumpName go without checks of their own. The result is a view into the
 * caller's bytes, so these must outlive it.
 */
#include "tools/banks/WadLumps.h"

#include <cstring>

namespace {

constexpr size_t HeaderBytes = 12;
constexpr size_t CountOffset = 4;
constexpr size_t DirectoryOffsetOffset = 8;
constexpr size_t DirectoryEntryBytes = 16;
constexpr size_t LumpNameOffset = 8;
constexpr size_t LumpNameBytes = 8;

// Reads little-endian, so 10 02 00 00 gives 0x210. The caller must make sure that four bytes are
// there. Each byte is widened before its shift, as a high byte shifted by 24 would not fit a
// signed int.
uint32_t readU32(std::span<const uint8_t> bytes, size_t at)
{
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// A directory name is NUL-padded to 8 bytes; an 8-letter name has no NUL.
std::string_view lumpName(std::span<const uint8_t> bytes, size_t at)
{
    const char* name = reinterpret_cast<const char*>(bytes.data() + at);
    size_t length = 0;
    while (length < LumpNameBytes && name[length] != '\0')
        ++length;
    return {name, length};
}

} // namespace

bool looksLikeWad(std::span<const uint8_t> bytes)
{
    // The size test comes first because memcmp reads four bytes.
    return bytes.size() >= 4 && (std::memcmp(bytes.data(), "IWAD", 4) == 0 || std::memcmp(bytes.data(), "PWAD", 4) == 0);
}

bool findWadLump(std::span<const uint8_t> wad, const std::string& fileName, std::string_view name,
                 std::span<const uint8_t>& lump, BankFormatError& error)
{
    if (!looksLikeWad(wad)) {
        error = {fileName, 0, "not a WAD file (no IWAD or PWAD header)"};
        return false;
    }
    if (wad.size() < HeaderBytes) {
        error = {fileName, wad.size(), "file ends inside the WAD header"};
        return false;
    }
    // Comparing the offset first keeps the subtraction below from wrapping, and dividing the
    // remaining room avoids multiplying the count. In a 60-byte file with its directory at 28, 32
    // bytes remain, enough for 2 entries.
    const uint64_t count = readU32(wad, CountOffset);
    const uint64_t directory = readU32(wad, DirectoryOffsetOffset);
    // 64-bit sums: a hostile count or offset cannot wrap around.
    if (directory > wad.size() || count > (wad.size() - directory) / DirectoryEntryBytes) {
        error = {fileName, directory,
                 "the WAD directory of " + std::to_string(count) + " entries lies outside the file (" +
                     std::to_string(wad.size()) + " bytes)"};
        return false;
    }
    bool found = false;
    // The loop goes on after a hit so that a later lump of the same name replaces it. Each match
    // is checked, so one that lies outside the file fails the call even when an earlier one was
    // good.
    for (uint64_t i = 0; i < count; ++i) {
        const size_t entry = static_cast<size_t>(directory + i * DirectoryEntryBytes);
        if (lumpName(wad, entry + LumpNameOffset) != name)
            continue;
        const uint64_t offset = readU32(wad, entry);
        const uint64_t size = readU32(wad, entry + 4);
        if (offset > wad.size() || size > wad.size() - offset) {
            error = {fileName, offset,
                     "the lump " + std::string(name) + " of " + std::to_string(size) + " bytes lies outside the file (" +
                         std::to_string(wad.size()) + " bytes)"};
            return false;
        }
        // An empty lump is accepted and gives an empty view.
        lump = wad.subspan(static_cast<size_t>(offset), static_cast<size_t>(size));
        found = true;
    }
    if (!found)
        error = {fileName, directory, "the WAD has no lump named " + std::string(name)};
    return found;
}
