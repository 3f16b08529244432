#pragma once
#include <string>

// The tables compiled into this program, one record a line, decimal unless marked hex:
// "pair <index> <12 hex bytes>", "entry <index> <firstPair> <secondPair> <noteMapping> <keyOnMs>
// <releaseMs>", "slot <bank> <slot> <entry>"; pairs, then entries, then slots, in index order.
std::string compiledTablesText();
