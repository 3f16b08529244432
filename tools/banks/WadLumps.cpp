#include "tools/banks/WadLumps.h"

#include <cstring>

namespace {

constexpr size_t HeaderBytes = 12;
constexpr size_t DirectoryEntryBytes = 16;
constexpr size_t LumpNameBytes = 8;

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

bool findWadLump(std::span<const uint8_t> wad, std::string_view name, std::span<const uint8_t>& lump,
                 std::string& error)
{
    if (wad.size() < HeaderBytes ||
        (std::memcmp(wad.data(), "IWAD", 4) != 0 && std::memcmp(wad.data(), "PWAD", 4) != 0)) {
        error = "not a WAD file (no IWAD or PWAD header)";
        return false;
    }
    const uint64_t count = readU32(wad, 4);
    const uint64_t directory = readU32(wad, 8);
    // 64-bit sums: a hostile count or offset cannot wrap around.
    if (directory > wad.size() || count > (wad.size() - directory) / DirectoryEntryBytes) {
        error = "the WAD directory lies outside the file";
        return false;
    }
    bool found = false;
    for (uint64_t i = 0; i < count; ++i) {
        const size_t entry = static_cast<size_t>(directory + i * DirectoryEntryBytes);
        if (lumpName(wad, entry + 8) != name)
            continue;
        const uint64_t offset = readU32(wad, entry);
        const uint64_t size = readU32(wad, entry + 4);
        if (offset > wad.size() || size > wad.size() - offset) {
            error = "the lump " + std::string(name) + " lies outside the file";
            return false;
        }
        lump = wad.subspan(static_cast<size_t>(offset), static_cast<size_t>(size));
        found = true;
    }
    if (!found)
        error = "the WAD has no lump named " + std::string(name);
    return found;
}
