/*
 * Turns a written list of numbers and spans into single numbers, cutting at commas and then at the
 * first dash of each item. It stops at the first item that does not parse; the numbers of the
 * items before it stay in the output.
 */
#include "tools/banks/NumberList.h"

#include <cstdlib>

namespace {

// Plain decimal digits only: no sign, no blanks, at most 5 digits so the value cannot overflow.
bool parseListNumber(const std::string& word, uint32_t low, uint32_t high, uint32_t& value)
{
    if (word.empty() || word.size() > 5 || word.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = static_cast<uint32_t>(std::strtoul(word.c_str(), nullptr, 10));
    return value >= low && value <= high;
}

}  // namespace

bool parseNumberList(const std::string& list, uint32_t highest, std::vector<uint32_t>& numbers,
                     std::string& badItem)
{
    numbers.clear();
    badItem.clear();
    if (list.empty())
        return false;
    size_t start = 0;
    while (true) {
        const size_t comma = list.find(',', start);
        const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const size_t dash = item.find('-');
        uint32_t first = 0;
        uint32_t last = 0;
        // A lone number is a span of one, so "40" gives 40 to 40. In a span the first number is
        // the lower limit of the second, which rejects "9-3"; "1-2-3" fails because "2-3" is not
        // all digits.
        const bool ok = dash == std::string::npos
                            ? parseListNumber(item, 0, highest, first) && (last = first, true)
                            : parseListNumber(item.substr(0, dash), 0, highest, first) &&
                                  parseListNumber(item.substr(dash + 1), first, highest, last);
        if (!ok) {
            badItem = item;
            return false;
        }
        for (uint32_t n = first; n <= last; ++n)
            numbers.push_back(n);
        if (comma == std::string::npos)
            return true;
        // After a trailing comma this equals the list's length, so the next item is empty and is
        // refused.
        start = comma + 1;
    }
}
