#pragma once
#include <string>

#include "fm/banks/BankSet.h"

// A bank set (the tables compiled into this program, or a bank file's), one record a line, decimal
// unless marked hex: "pair <index> <12 hex bytes>", "entry <index> <firstPair> <secondPair>
// <noteMapping> <keyOnMs> <releaseMs>", "slot <bank> <slot> <entry>", "name <bank> <text>";
// pairs, then entries, slots and names, in index order.
std::string tablesText(const BankSet& banks);
