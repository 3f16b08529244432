/*
 * Converts text to integers and doubles, reporting the stop position and an error code in the
 * result instead of touching errno. Integers are gathered as an unsigned 64-bit magnitude and then
 * clamped to the caller's range. Doubles are reduced to a 64-bit significand, a power of two and a
 * sticky flag for anything nonzero left over, and are rounded once from these. Hexadecimal digits
 * give that form directly, while decimal digits go through an exact big-number division. When
 * nothing can be converted, the end pointer is the start of the text.
 */
#include "platform/dos/runtime/NumberParsing.h"

#include <cerrno>
#include <cstring>

#include "platform/dos/runtime/BigNumber.h"

namespace dosrt {

namespace {

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    // Larger than any allowed base, so the test against the base also stops at punctuation and at
    // the terminating zero.
    return 99;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Matches a word case-insensitively at the cursor.
bool startsWith(const char* text, const char* word)
{
    // The word must be given in lower case. A text that ends early mismatches at its terminating
    // zero, so nothing beyond it is read.
    for (; *word != 0; ++text, ++word)
        if (lower(*text) != *word)
            return false;
    return true;
}

// After an overflow, value no longer stands for the number read and callers must look at the flag
// first.
struct Magnitude {
    uint64_t value = 0;
    bool overflow = false;
    bool negative = false;
    bool digits = false;
    const char* end = nullptr;
};

Magnitude readMagnitude(const char* text, int base)
{
    Magnitude result;
    const char* cursor = text;
    while (isSpace(*cursor))
        ++cursor;
    if (*cursor == '+' || *cursor == '-')
        result.negative = *cursor++ == '-';
    // The prefix counts only when a hexadecimal digit follows. Otherwise "0xg" is read as the
    // number 0 with the end at the x.
    if ((base == 0 || base == 16) && cursor[0] == '0' && lower(cursor[1]) == 'x' && digitValue(cursor[2]) < 16) {
        cursor += 2;
        base = 16;
    } else if (base == 0) {
        // The leading 0 is not skipped; it is read as an octal digit, so that "0" alone counts as
        // a number.
        base = cursor[0] == '0' ? 8 : 10;
    }
    // Goes on after an overflow so that the end lies past the whole number.
    for (int digit; (digit = digitValue(*cursor)) < base; ++cursor) {
        result.digits = true;
        // The largest value that can still take this digit. In base 10 it is 1844674407370955161
        // for digit 5 but one less for digit 6, which is exactly where 64 bits run out.
        const uint64_t limit = (UINT64_MAX - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base);
        if (result.value > limit)
            result.overflow = true;
        else
            result.value = result.value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    }
    // Without digits, skipped spaces and a sign are given back too.
    result.end = result.digits ? cursor : text;
    return result;
}

} // namespace

ParsedInteger parseSigned(const char* text, int base, int64_t minimum, int64_t maximum)
{
    ParsedInteger result;
    if (base < 0 || base == 1 || base > 36) {
        result.end = text;
        result.error = EINVAL;
        return result;
    }
    const Magnitude magnitude = readMagnitude(text, base);
    result.end = magnitude.end;
    // The distance from zero to minimum, worked out unsigned because negating INT64_MIN would
    // overflow. For -2147483648 it is 2147483648, so "-2147483648" passes and "-2147483649" is
    // clamped. This expects minimum not to be above zero.
    const uint64_t lowest = 0 - static_cast<uint64_t>(minimum);
    if (magnitude.negative) {
        if (magnitude.overflow || magnitude.value > lowest) {
            result.magnitude = static_cast<uint64_t>(minimum);
            result.error = ERANGE;
        } else {
            result.magnitude = 0 - magnitude.value;
        }
    } else if (magnitude.overflow || magnitude.value > static_cast<uint64_t>(maximum)) {
        result.magnitude = static_cast<uint64_t>(maximum);
        result.error = ERANGE;
    } else {
        result.magnitude = magnitude.value;
    }
    return result;
}

ParsedInteger parseUnsigned(const char* text, int base, uint64_t maximum)
{
    ParsedInteger result;
    if (base < 0 || base == 1 || base > 36) {
        result.end = text;
        result.error = EINVAL;
        return result;
    }
    const Magnitude magnitude = readMagnitude(text, base);
    result.end = magnitude.end;
    // The range is tested before the sign is applied, so "-4294967295" with a 32-bit maximum is
    // accepted and gives 1.
    if (magnitude.overflow || magnitude.value > maximum) {
        result.magnitude = maximum;
        result.error = ERANGE;
    } else {
        // A minus sign negates in the unsigned type, as C says.
        result.magnitude = magnitude.negative ? (0 - magnitude.value) & maximum : magnitude.value;
    }
    return result;
}

namespace {

constexpr uint64_t TopBit = uint64_t{1} << 63;

int leadingZeros(uint64_t value)
{
    int count = 0;
    // Would not end for zero; composeDouble returns before calling it with that.
    for (; (value & TopBit) == 0; value <<= 1)
        ++count;
    return count;
}

// The double nearest to (significand + a nonzero fraction if `sticky`) * 2^exponent, with glibc's
// ERANGE: on overflow, and when the result is tiny (below DBL_MIN after rounding as if the
// exponent were unbounded) and inexact.
double composeDouble(uint64_t significand, int exponent, bool sticky, int& error)
{
    if (significand == 0)
        return 0.0;
    // Moving the top bit to bit 63 fixes where the rounding position lies; the exponent falls by
    // the same amount, so the value is unchanged.
    const int shift = leadingZeros(significand);
    significand <<= shift;
    exponent -= shift;
    const int binaryExponent = exponent + 63;  // value = 1.xxx * 2^binaryExponent
    if (binaryExponent > 1023) {
        error = ERANGE;
        return __builtin_inf();
    }
    // Far below half the smallest subnormal, 2^-1075, so the result can only round to zero.
    if (binaryExponent < -1100) {
        error = ERANGE;
        return 0.0;
    }
    // Normal numbers keep 53 bits. Below 2^-1022 one bit is lost per power of two: 52 at -1023, 1
    // at -1074 and none at -1075, where dropped reaches 64 and a plain shift would be undefined.
    const int kept = binaryExponent >= -1022 ? 53 : binaryExponent + 1075;
    const int dropped = 64 - kept;  // 11 .. 64+
    uint64_t mantissa = 0;
    bool up = false;
    bool inexact = sticky;
    if (dropped < 64) {
        mantissa = significand >> dropped;
        const uint64_t rest = significand & ((uint64_t{1} << dropped) - 1);
        const uint64_t half = uint64_t{1} << (dropped - 1);
        // Exactly half goes to the even mantissa, but a sticky remainder means more than half and
        // rounds up.
        up = rest > half || (rest == half && (sticky || (mantissa & 1) != 0));
        inexact = inexact || rest != 0;
    } else {
        // Below half the smallest subnormal, or exactly at it (a tie that goes to zero, unless
        // something lies beyond).
        up = dropped == 64 && (significand > TopBit || sticky);
        inexact = true;
    }
    if (up)
        ++mantissa;

    if (binaryExponent < -1022 && inexact) {
        bool tiny = true;
        // Only in the range just under 2^-1022 can rounding to 53 bits reach DBL_MIN. That takes
        // 53 one bits and a carry, and then the result is not tiny even though it is inexact.
        if (binaryExponent == -1023) {
            const uint64_t top = significand >> 11;
            const uint64_t rest = significand & 0x7FF;
            const bool carry53 = rest > 0x400 || (rest == 0x400 && (sticky || (top & 1) != 0));
            tiny = !(carry53 && top == (uint64_t{1} << 53) - 1);
        }
        if (tiny)
            error = ERANGE;
    }
    uint64_t bits = mantissa;  // a subnormal's field, carrying into the smallest normal by itself
    // The mantissa still holds its leading bit at 2^52, which adds one to the exponent field,
    // hence 1022 and not 1023. For 1.0 the sum is 1023 << 52. A mantissa rounded up to 2^53
    // carries into the exponent correctly in the same way.
    if (binaryExponent >= -1022)
        bits = (static_cast<uint64_t>(binaryExponent + 1022) << 52) + mantissa;
    // Catches values that only rounding pushed past the largest double.
    if ((bits >> 52) >= 0x7FF) {
        error = ERANGE;
        return __builtin_inf();
    }
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// An exponent part after the digits ("e-12", "p+3"), taken only when it has digits; saturated far
// beyond any double's range.
int readExponent(const char*& cursor, char letter)
{
    if (lower(*cursor) != letter)
        return 0;
    // Works on a copy, so in "1e" or "1e+" the cursor stays at the letter and the number ends
    // before it.
    const char* mark = cursor + 1;
    bool negative = false;
    if (*mark == '+' || *mark == '-')
        negative = *mark++ == '-';
    if (*mark < '0' || *mark > '9')
        return 0;
    int value = 0;
    // Digits are still consumed once the value has passed 100000, but it no longer grows, so int
    // cannot overflow.
    for (; *mark >= '0' && *mark <= '9'; ++mark)
        value = value > 100000 ? value : value * 10 + (*mark - '0');
    cursor = mark;
    return negative ? -value : value;
}

// Significant decimal digits kept exactly: more than any tie between two doubles needs; the
// rest only tells whether something nonzero follows.
constexpr int KeptDigits = 800;

double decimalToDouble(const char* digits, int count, int decimalExponent, bool sticky, int& error)
{
    // value = digits * 10^decimalExponent, and a little more if sticky.
    if (count + decimalExponent - 1 > 309) {
        error = ERANGE;
        return __builtin_inf();
    }
    if (count + decimalExponent <= -325) {
        error = ERANGE;
        return 0.0;
    }
    BigNumber numerator;
    BigNumber denominator;
    numerator.set(0);
    for (int i = 0; i < count; ++i)
        numerator.multiplyAdd(10, static_cast<uint32_t>(digits[i] - '0'));
    // An extra digit 1 stands for the dropped tail. It puts the value strictly above the kept
    // digits, which is enough to break a tie.
    if (sticky) {
        numerator.multiplyAdd(10, 1);
        --decimalExponent;
    }
    denominator.set(1);
    if (decimalExponent >= 0)
        numerator.multiplyPowerOf10(decimalExponent);
    else
        denominator.multiplyPowerOf10(-decimalExponent);

    // quotient = floor(numerator * 2^shift / denominator) lies in [2^62, 2^64).
    const int shift = denominator.bitLength() - numerator.bitLength() + 63;
    if (shift >= 0)
        numerator.shiftLeft(shift);
    else
        denominator.shiftLeft(-shift);
    BigNumber step = denominator;
    step.shiftLeft(63);
    uint64_t quotient = 0;
    // Binary long division: each round tries the denominator at one bit position, from 63 down.
    // The quotient is below 2^64, so 64 rounds leave a numerator smaller than the denominator.
    for (int bit = 63; bit >= 0; --bit) {
        if (numerator.compare(step) >= 0) {
            numerator.subtract(step);
            quotient |= uint64_t{1} << bit;
        }
        step.shiftRightOne();
    }
    return composeDouble(quotient, -shift, !numerator.isZero(), error);
}

} // namespace

ParsedDouble parseDouble(const char* text)
{
    ParsedDouble result;
    result.end = text;
    const char* cursor = text;
    while (isSpace(*cursor))
        ++cursor;
    bool negative = false;
    if (*cursor == '+' || *cursor == '-')
        negative = *cursor++ == '-';
    const double sign = negative ? -1.0 : 1.0;

    if (startsWith(cursor, "inf")) {
        // The longer word is tried at the same place, so "infinit" consumes just "inf".
        cursor += startsWith(cursor, "infinity") ? 8 : 3;
        result.value = sign * __builtin_inf();
        result.end = cursor;
        return result;
    }
    if (startsWith(cursor, "nan")) {
        cursor += 3;
        if (*cursor == '(') {
            const char* close = cursor + 1;
            // Accepts letters, digits and underscores. Without a closing parenthesis the end stays
            // right after "nan".
            while (digitValue(*close) < 36 || *close == '_')
                ++close;
            if (*close == ')')
                cursor = close + 1;
        }
        result.value = negative ? -__builtin_nan("") : __builtin_nan("");
        result.end = cursor;
        return result;
    }

    // At least one digit is required after the prefix or its point; otherwise the text falls
    // through to the decimal path, which reads the 0 and stops at the x.
    if (cursor[0] == '0' && lower(cursor[1]) == 'x' &&
        (digitValue(cursor[2]) < 16 || (cursor[2] == '.' && digitValue(cursor[3]) < 16))) {
        cursor += 2;
        uint64_t significand = 0;
        int exponent = 0;
        bool sticky = false;
        bool point = false;
        for (;; ++cursor) {
            if (*cursor == '.' && !point) {
                point = true;
                continue;
            }
            const int digit = digitValue(*cursor);
            if (digit >= 16)
                break;
            // While the top four bits are clear another digit fits. Later digits only feed sticky,
            // and those before the point raise the exponent. "0x1.8p1" gives 0x18 with exponent -4
            // + 1 = -3, which is 3.0.
            if (significand >> 60 == 0) {
                significand = significand << 4 | static_cast<uint64_t>(digit);
                if (point)
                    exponent -= 4;
            } else {
                sticky = sticky || digit != 0;
                if (!point)
                    exponent += 4;
            }
        }
        exponent += readExponent(cursor, 'p');
        result.value = sign * composeDouble(significand, exponent, sticky, result.error);
        result.end = cursor;
        return result;
    }

    char digits[KeptDigits];
    int count = 0;
    int decimalExponent = 0;  // of the last kept digit's place
    bool sticky = false;
    bool any = false;
    bool point = false;
    for (;; ++cursor) {
        if (*cursor == '.' && !point) {
            point = true;
            continue;
        }
        if (*cursor < '0' || *cursor > '9')
            break;
        any = true;
        const char digit = *cursor;
        // Leading zeros are not stored, yet after the point they move the exponent. "0.0012" keeps
        // "12" and ends with exponent -4.
        if (count == 0 && digit == '0') {
            if (point)
                --decimalExponent;
            continue;
        }
        if (count < KeptDigits) {
            digits[count++] = digit;
            if (point)
                --decimalExponent;
        } else {
            sticky = sticky || digit != '0';
            if (!point)
                ++decimalExponent;
        }
    }
    // A lone sign or point is not a number, so end is still the start of the text.
    if (!any)
        return result;
    decimalExponent += readExponent(cursor, 'e');
    result.end = cursor;
    // Trailing zeros only make the numbers longer.
    while (count > 0 && digits[count - 1] == '0' && !sticky) {
        --count;
        ++decimalExponent;
    }
    if (count == 0) {
        // The multiplication keeps the sign, so "-0" gives negative zero.
        result.value = sign * 0.0;
        return result;
    }
    result.value = sign * decimalToDouble(digits, count, decimalExponent, sticky, result.error);
    return result;
}

} // namespace dosrt
