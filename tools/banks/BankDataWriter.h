#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/banks/TableAssembly.h"

// Where the tables came from, for the header comment: the committed sources alone, or those with
// the game files of a manifest.
struct TableOrigin {
    std::string manifestFile;            // empty: the sources alone
    std::vector<uint32_t> manifestBanks; // the banks the manifest replaced
};

// The C++ source that defines the tables (the committed fm/banks/generated/BankData.cpp).
std::string bankDataSource(const AssembledTables& tables, const TableOrigin& origin = {});
