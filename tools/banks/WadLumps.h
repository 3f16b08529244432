#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tools/banks/BankFormatReader.h"

// True when the bytes start like a WAD file ("IWAD" or "PWAD").
bool looksLikeWad(std::span<const uint8_t> bytes);

// Finds the lump of a name in a WAD file ("IWAD" or "PWAD": a 12-byte header with the lump count
// and the directory offset, and 16-byte directory entries of offset, size and an 8-byte name).
// False, with the offset the fault is at, when the file is no WAD, its directory or the lump lies
// outside the file, or no lump has the name. The last lump of the name wins, as in the games.
bool findWadLump(std::span<const uint8_t> wad, const std::string& fileName, std::string_view name,
                 std::span<const uint8_t>& lump, BankFormatError& error);
