#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/banks/BankFormatReader.h"

// The AdLib instrument bank (.BNK): a 28-byte header with "ADLIB-" at offset 2, a list of 12-byte
// name records (data index, used flag, 9-byte name) and 30-byte instrument records with every
// operator field in a byte of its own. The instruments are a library known by name: they have no
// slot. Records whose used flag is 0 are left out.
bool readAdlibBnk(std::span<const uint8_t> bytes, const std::string& fileName, BankFileContents& contents,
                  BankFormatError& error);

// The layout shared with HMI's banks, without slots. A record's `record` is its position in the
// name list; dataIndices gets each record's index into the instrument data.
enum class BnkUnusedRecords : uint8_t { LeaveOut, Read };
bool readBnkLayout(std::span<const uint8_t> bytes, const std::string& fileName, BnkUnusedRecords unused,
                   BankFileContents& contents, std::vector<uint16_t>& dataIndices, BankFormatError& error);
