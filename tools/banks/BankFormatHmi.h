#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "tools/banks/BankFormatReader.h"

// An HMI Sound Operating System bank: the AdLib .BNK layout. A game ships a melodic and a drum
// bank and nothing in the file tells which is which, so the caller gives the role. Only the
// signature and the table bounds are checked; version and used flags are information.
bool readHmiBnk(std::span<const uint8_t> bytes, const std::string& fileName, BankRole role,
                BankFileContents& contents, BankFormatError& error);
