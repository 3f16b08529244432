#pragma once
#include <array>
#include <string>

#include "fm/banks/BankSet.h"
#include "tools/banks/BankSources.h"
#include "tools/banks/TableAssembly.h"

// A bank set as sources to build on, for a tonvex-banks that has no sources folder (an installed
// one): every pair and entry pinned at its index with its durations, every slot as the set has it
// (BlankInstrument's slots empty). Assembled alone, they give the set's tables back.
BankSources sourcesOfBankSet(const BankSet& banks);

// The assembled tables as a bank set with these names; a view into both.
BankSet bankSetOf(const AssembledTables& tables, const std::array<std::string, BankCount>& names);
