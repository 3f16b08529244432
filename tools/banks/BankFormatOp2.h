#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "tools/banks/BankFormatReader.h"

// The DMX GENMIDI bank (a WAD's GENMIDI lump, or an .OP2 file): "#OPL_II#", 175 records of 36
// bytes, 175 names of 32 bytes. Records 0-127 are programs 0-127, records 128-174 percussion keys
// 35-81. A voice's note offset becomes its pair's fineTune, a fixed pitch the note mapping, a
// double-voice record a four-op instrument.
bool readOp2Bank(std::span<const uint8_t> bytes, const std::string& fileName, BankFileContents& contents,
                 BankFormatError& error);
