#pragma once
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

// A whole decimal number within [minimum, maximum] as an option's value: no sign, no spaces,
// nothing after it.
inline bool readWholeNumber(std::string_view text, long minimum, long maximum, long& value)
{
    if (text.empty() || text.size() > 12)
        return false;
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(copy.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || copy[0] == ' ' || copy[0] == '+' || parsed < minimum || parsed > maximum)
        return false;
    value = parsed;
    return true;
}
