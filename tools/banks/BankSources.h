#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fm/banks/BankTable.h"
#include "tools/banks/SourceInstrument.h"

// What the bank sources describe: every bank's slots (an empty slot plays BlankInstrument) and the
// records pinned to table indices.
struct BankSources {
    using Bank = std::array<std::optional<SourceInstrument>, SlotCount>;
    std::vector<Bank> banks;  // BankCount of them
    std::vector<std::pair<OperatorPair, uint16_t>> pinnedPairs;
    std::vector<SourceInstrument> pinnedInstruments;
};

// Reads the bank sources starting from one file (which includes the others) and carries out their
// statements. False, with "file:line: message", on the first error.
bool readBankSources(const std::string& mainFile, BankSources& sources, std::string& error);

// The same from text already in memory; include names are taken relative to directory.
bool readBankSourceText(const std::string& text, const std::string& fileName, const std::string& directory,
                        BankSources& sources, std::string& error);
