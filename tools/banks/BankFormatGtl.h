#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "tools/banks/BankFormatReader.h"

// The Miles Sound System's Global Timbre Library (.AD for OPL2, .OPL for OPL3): a list of
// (patch, bank, file offset) entries ended by FF FF, and the timbres it points at. Bank 0 patch p
// is program p, bank 127 patch k percussion key k; the other banks hold custom timbres that have
// no slot. A timbre's transpose byte becomes the note mapping (or fineTune beyond it).
bool readGlobalTimbreLibrary(std::span<const uint8_t> bytes, const std::string& fileName,
                             BankFileContents& contents, BankFormatError& error);
