#pragma once
#include <cstdint>
#include <string>

#include "tools/banks/BankFormatBytes.h"
#include "tools/banks/SourceInstrument.h"

// The 16-byte Sound Blaster instrument of .SBI, .IBK (and CMF): register pairs for modulator and
// carrier (20, 40, 60, 80, E0), C0, then SBTimbre's percussion voice, transpose and drum pitch,
// and two bytes of padding. SbInstrumentBytes are the bytes a reader needs: the padding may be
// missing.
constexpr uint64_t SbInstrumentBytes = 14;
constexpr uint64_t SbInstrumentPaddedBytes = 16;

// The instrument at offset (SbInstrumentBytes must be there); remarks gets what was approximated.
SourceInstrument sbInstrument(const BankFileBytes& file, uint64_t offset, std::string& remarks);

// True when the instrument's bytes are all zero: an empty place in an IBK.
bool sbInstrumentEmpty(const BankFileBytes& file, uint64_t offset);
