#pragma once
#include <cstdint>

namespace dosrt {

// strtol / strtoul / strtoll / strtoull in full (base 0 or 2..36, signs, 0x prefixes, saturation
// with ERANGE); the result in 64 bits, clamped to [minimum, maximum] for the type asked.
struct ParsedInteger {
    uint64_t magnitude = 0;  // of the value as the C function returns it, as two's complement
    const char* end = nullptr;
    int error = 0;  // 0, ERANGE or EINVAL
};
ParsedInteger parseSigned(const char* text, int base, int64_t minimum, int64_t maximum);
ParsedInteger parseUnsigned(const char* text, int base, uint64_t maximum);

// strtod: decimal (correctly rounded to nearest, ties to even), hexadecimal floats, inf,
// infinity, nan, nan(...); ERANGE on overflow and on an inexact result below DBL_MIN.
struct ParsedDouble {
    double value = 0;
    const char* end = nullptr;
    int error = 0;
};
ParsedDouble parseDouble(const char* text);

} // namespace dosrt
