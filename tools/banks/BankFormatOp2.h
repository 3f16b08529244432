#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "tools/banks/BankFormatReader.h"

// The DMX GENMIDI bank (a WAD's GENMIDI lump, or an .OP2 file): "#OPL_II#", 175 records of 36
// bytes, 175 names of 32 bytes. Records 0-127 are programs 0-127, records 128-174 percussion keys
// 35-81. DMX sounds a note an octave above its MIDI number: a voice's note offset n becomes its
// pair's fineTune n + 12 and a fixed note f the note mapping f + 12 (on a percussion key, a note
// below 20 becomes the drop from the key). A double-voice record becomes a four-op instrument.
bool readOp2Bank(std::span<const uint8_t> bytes, const std::string& fileName, BankFileContents& contents,
                 BankFormatError& error);

// A DMX bank as the games keep it: a WAD's GENMIDI lump (the last one), or the whole file when it is
// no WAD (an .OP2 file). Offsets, of records and of errors, are offsets in the file.
bool readGenmidiFile(std::span<const uint8_t> file, const std::string& fileName, BankFileContents& contents,
                     BankFormatError& error);
