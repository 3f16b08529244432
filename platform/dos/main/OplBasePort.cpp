#include "platform/dos/main/OplBasePort.h"

namespace {

constexpr size_t MostHexDigits = 4;

// One to four hexadecimal digits and nothing else. (The C library's isxdigit would bring its
// character tables into the EXE for this alone.)
bool parseHex(std::string_view text, uint32_t& value)
{
    if (text.empty() || text.size() > MostHexDigits)
        return false;
    value = 0;
    for (char c : text) {
        const char lower = static_cast<char>(c | 0x20);
        uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (lower >= 'a' && lower <= 'f')
            digit = static_cast<uint32_t>(lower - 'a' + 10);
        else
            return false;
        value = value << 4 | digit;
    }
    return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A Sound Blaster's base: 0x210 to 0x280 in steps of 0x10.
bool isSoundBlasterBase(uint32_t port)
{
    return port >= 0x210 && port <= 0x280 && (port & 0xF) == 0;
}

} // namespace

const char* const UnreadableBlasterLine = "tonvex: BLASTER names no card port (A210 to A280); using 0x220";

bool parseOplPortOption(std::string_view text, uint16_t& port)
{
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    uint32_t value = 0;
    if (!parseHex(text, value) || !(isSoundBlasterBase(value) || value == AdLibOplBasePort))
        return false;
    port = static_cast<uint16_t>(value);
    return true;
}

BlasterPort blasterPort(const char* value)
{
    BlasterPort result;
    if (!value)
        return result;
    // Fields of a letter and a value, apart by blanks; the first A field counts.
    const std::string_view text = value;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && isBlank(text[at]))
            ++at;
        const size_t start = at;
        while (at < text.size() && !isBlank(text[at]))
            ++at;
        const std::string_view field = text.substr(start, at - start);
        if (field.empty() || (field[0] != 'A' && field[0] != 'a'))
            continue;
        uint32_t base = 0;
        if (parseHex(field.substr(1), base) && isSoundBlasterBase(base))
            result.port = static_cast<uint16_t>(base);
        else
            result.readable = false;
        return result;
    }
    result.readable = false;
    return result;
}
