#include "platform/dos/runtime/DecimalDigits.h"

#include <cstdint>
#include <cstring>

#include "platform/dos/runtime/BigNumber.h"

namespace dosrt {

DecimalDigits DecimalDigits::of(double magnitude)
{
    DecimalDigits result;
    uint64_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
    if (biased != 0)
        mantissa |= uint64_t{1} << 52;
    if (mantissa == 0)
        return result;
    // magnitude = mantissa * 2^exponent; with a negative exponent that is mantissa * 5^-exponent
    // decimal places.
    const int exponent = (biased == 0 ? 1 : biased) - 1075;
    BigNumber number;
    number.set(mantissa);
    if (exponent >= 0)
        number.shiftLeft(exponent);
    else
        number.multiplyPowerOf5(-exponent);

    // Nine digits at a time from the right, then reversed.
    char reversed[Capacity + 9];
    int length = 0;
    while (!number.isZero()) {
        uint32_t chunk = number.divide(1000000000);
        for (int i = 0; i < 9; ++i) {
            reversed[length++] = static_cast<char>('0' + chunk % 10);
            chunk /= 10;
        }
    }
    while (length > 0 && reversed[length - 1] == '0')
        --length;
    int trailingZeros = 0;
    while (reversed[trailingZeros] == '0')
        ++trailingZeros;
    for (int i = length - 1; i >= trailingZeros; --i)
        result.digits[result.count++] = reversed[i];
    result.pointPosition = length + (exponent < 0 ? exponent : 0);
    return result;
}

void DecimalDigits::roundTo(int kept)
{
    if (kept >= count)
        return;
    if (kept < 0) {
        count = 0;
        return;
    }
    const char next = digits[kept];
    bool up = next > '5';
    if (next == '5') {
        const bool beyond = kept + 1 < count;  // no trailing zeros: any further digit is nonzero
        const bool odd = kept > 0 && ((digits[kept - 1] - '0') & 1) != 0;
        up = beyond || odd;
    }
    count = kept;
    if (up) {
        int i = count - 1;
        while (i >= 0 && digits[i] == '9')
            --i;
        if (i < 0) {
            // All nines (or nothing kept): the value becomes the next power of ten.
            digits[0] = '1';
            count = 1;
            ++pointPosition;
            return;
        }
        ++digits[i];
        count = i + 1;
    }
    while (count > 0 && digits[count - 1] == '0')
        --count;
}

} // namespace dosrt
