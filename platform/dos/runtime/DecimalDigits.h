#pragma once

namespace dosrt {

// The exact decimal expansion of a finite double's magnitude, and its rounding to a number of
// digits: value = 0.d1 d2 d3 ... * 10^pointPosition, without trailing zeros. Zero has no digits.
struct DecimalDigits {
    // 2^-1074 has 751 significant digits, 2^1023 has 308; one more for a carry.
    static constexpr int Capacity = 770;
    char digits[Capacity];  // '0'..'9'
    int count = 0;
    int pointPosition = 0;

    static DecimalDigits of(double magnitude);
    // Keeps the first `kept` digits (which may be zero or negative: the value is then rounded at
    // a place above its first digit), rounding half to even as glibc does on exact ties.
    void roundTo(int kept);
    char at(int index) const { return index >= 0 && index < count ? digits[index] : '0'; }
};

} // namespace dosrt
