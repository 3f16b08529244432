/*
 * Does exact unsigned arithmetic in place on 32-bit limbs, carrying through 64-bit intermediates.
 * Growing operations check the capacity before adding a limb; shrinking ones strip zero limbs from
 * the top. Comparison and bit length rely on that stripping, since they take the number of limbs
 * as a measure of size.
 */
#include "platform/dos/runtime/BigNumber.h"

namespace dosrt {

void BigNumber::set(uint64_t value)
{
    size = 0;
    while (value != 0) {
        limbs[size++] = static_cast<uint32_t>(value);
        value >>= 32;
    }
}

// Full limbs below the top count 32 bits each: 2^32 has limbs 0 and 1, so 32 + 1 = 33.
int BigNumber::bitLength() const
{
    if (size == 0)
        return 0;
    int bits = 32 * (size - 1);
    for (uint32_t top = limbs[size - 1]; top != 0; top >>= 1)
        ++bits;
    return bits;
}

// The factor must be nonzero unless the number is zero, as zero limbs are not stripped here.
bool BigNumber::multiplyAdd(uint32_t factor, uint32_t addend)
{
    uint64_t carry = addend;
    for (int i = 0; i < size; ++i) {
        // Cannot overflow: (2^32 - 1)^2 plus a carry of 2^32 - 1 is still below 2^64.
        const uint64_t product = static_cast<uint64_t>(limbs[i]) * factor + carry;
        limbs[i] = static_cast<uint32_t>(product);
        carry = product >> 32;
    }
    if (carry != 0) {
        if (size == Capacity)
            return false;
        limbs[size++] = static_cast<uint32_t>(carry);
    }
    return true;
}

bool BigNumber::multiplyPowerOf5(int exponent)
{
    constexpr uint32_t FivePower13 = 1220703125;  // the largest power of 5 in 32 bits
    // An exponent of 30 takes two steps of 13 and a last factor of 5^4 = 625.
    for (; exponent >= 13; exponent -= 13)
        if (!multiplyAdd(FivePower13, 0))
            return false;
    uint32_t rest = 1;
    while (exponent-- > 0)
        rest *= 5;
    return multiplyAdd(rest, 0);
}

bool BigNumber::multiplyPowerOf10(int exponent)
{
    // 10^n is 5^n * 2^n, and the power of two is a plain shift.
    return multiplyPowerOf5(exponent) && shiftLeft(exponent);
}

bool BigNumber::shiftLeft(int bits)
{
    if (size == 0 || bits == 0)
        return true;
    const int whole = bits / 32;
    const int part = bits % 32;
    // Shifting a 32-bit value by 32 is undefined, so whole-limb shifts are kept apart.
    const uint32_t spill = part == 0 ? 0 : limbs[size - 1] >> (32 - part);
    const int newSize = size + whole + (spill != 0 ? 1 : 0);
    if (newSize > Capacity)
        return false;
    if (spill != 0)
        limbs[size + whole] = spill;
    // From the top down, because the result overlaps limbs still to be read.
    for (int i = size - 1; i >= 0; --i) {
        const uint32_t low = part == 0 || i == 0 ? 0 : limbs[i - 1] >> (32 - part);
        limbs[i + whole] = (limbs[i] << part) | low;
    }
    for (int i = 0; i < whole; ++i)
        limbs[i] = 0;
    size = newSize;
    return true;
}

void BigNumber::shiftRightOne()
{
    // From the bottom up, so the limb above still holds its old low bit.
    for (int i = 0; i < size; ++i)
        limbs[i] = (limbs[i] >> 1) | (i + 1 < size ? limbs[i + 1] << 31 : 0);
    while (size > 0 && limbs[size - 1] == 0)
        --size;
}

uint32_t BigNumber::divide(uint32_t divisor)
{
    uint64_t remainder = 0;
    for (int i = size - 1; i >= 0; --i) {
        // The remainder is below the divisor, so each quotient fits one limb. The divisor must not
        // be 0.
        const uint64_t part = (remainder << 32) | limbs[i];
        limbs[i] = static_cast<uint32_t>(part / divisor);
        remainder = part % divisor;
    }
    while (size > 0 && limbs[size - 1] == 0)
        --size;
    return static_cast<uint32_t>(remainder);
}

void BigNumber::subtract(const BigNumber& other)
{
    uint32_t borrow = 0;
    for (int i = 0; i < size; ++i) {
        // A limb of 0xFFFFFFFF plus a borrow is 2^32, hence the 64 bits.
        const uint64_t taken = static_cast<uint64_t>(i < other.size ? other.limbs[i] : 0) + borrow;
        borrow = limbs[i] < taken ? 1 : 0;
        limbs[i] = static_cast<uint32_t>(limbs[i] - taken);
    }
    while (size > 0 && limbs[size - 1] == 0)
        --size;
}

int BigNumber::compare(const BigNumber& other) const
{
    if (size != other.size)
        return size < other.size ? -1 : 1;
    for (int i = size - 1; i >= 0; --i)
        if (limbs[i] != other.limbs[i])
            return limbs[i] < other.limbs[i] ? -1 : 1;
    return 0;
}

} // namespace dosrt
