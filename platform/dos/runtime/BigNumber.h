#pragma once
#include <cstdint>

namespace dosrt {

// An unsigned integer of fixed capacity for exact decimal conversion: big enough for a double's
// mantissa times 5^1074 (its smallest power of two written in decimal) and for the longest
// decimal number the parser keeps, times its power of ten and a 66-bit quotient's shift.
struct BigNumber {
    static constexpr int Capacity = 140;  // 32-bit limbs, least significant first
    uint32_t limbs[Capacity];
    int size = 0;  // limbs in use; the top one is nonzero

    void set(uint64_t value);
    bool isZero() const { return size == 0; }
    int bitLength() const;
    // Each returns false when the result would not fit (the number is then unspecified).
    bool multiplyAdd(uint32_t factor, uint32_t addend);
    bool multiplyPowerOf5(int exponent);
    bool multiplyPowerOf10(int exponent);
    bool shiftLeft(int bits);
    void shiftRightOne();
    // Divides in place and returns the remainder.
    uint32_t divide(uint32_t divisor);
    // this -= other, where other <= this.
    void subtract(const BigNumber& other);
    int compare(const BigNumber& other) const;
};

} // namespace dosrt
