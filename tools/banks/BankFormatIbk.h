#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "tools/banks/BankFormatReader.h"

// The Sound Blaster instrument bank (.IBK, 3204 bytes): "IBK" 1A, 128 instruments of 16 bytes at
// 4, 128 names of 9 bytes at 0x804. Instrument n is program n, or percussion key n in a drum bank
// (the file does not say which it is). Empty places (all bytes zero) are left out.
bool readIbk(std::span<const uint8_t> bytes, const std::string& fileName, BankRole role, BankFileContents& contents,
             BankFormatError& error);
