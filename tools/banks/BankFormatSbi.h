#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "tools/banks/BankFormatReader.h"

// One Sound Blaster instrument (.SBI): "SBI" 1A (one editor wrote 1D), a 32-byte name, the 16-byte
// instrument at 0x24. Files that stop after byte 13 of the instrument are read too: the padding is
// often missing. The instrument has no slot.
bool readSbi(std::span<const uint8_t> bytes, const std::string& fileName, BankFileContents& contents,
             BankFormatError& error);
