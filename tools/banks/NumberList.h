#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A list of numbers and spans like "0-31,40,48-50", each from 0 to highest, a span never backwards.
// The numbers come out in the order written, spans expanded. False on an empty list, an empty item or a
// bad one; badItem then holds the item (empty for an empty item).
bool parseNumberList(const std::string& list, uint32_t highest, std::vector<uint32_t>& numbers,
                     std::string& badItem);
