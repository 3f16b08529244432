/*
 * Gives glibc's double functions access to the two 32-bit halves of a double, and blanks out their
 * symbol macros. The halves pass through a uint64_t with memcpy, which breaks no aliasing rule.
 * Shifts on that integer pick the half, so the macros need no knowledge of word order in memory.
 */
#pragma once
// What glibc's own math_private.h gives the double functions: word access and aliases.
#include <stdint.h>
#include <string.h>

#define attribute_hidden
// These expand to nothing, so no alias symbols are emitted.
#define strong_alias(name, aliasname)
#define libm_hidden_proto(name)
#define libm_hidden_def(name)

// For example, 1.0 is 0x3FF0000000000000, which gives hi = 0x3FF00000 and lo = 0.
#define EXTRACT_WORDS(hi, lo, d)                                        \
    do {                                                                \
        uint64_t __bits;                                                \
        double __value = (d);                                           \
        memcpy(&__bits, &__value, 8);                                   \
        (hi) = (uint32_t)(__bits >> 32);                                \
        (lo) = (uint32_t)__bits;                                        \
    } while (0)
#define GET_HIGH_WORD(hi, d)                                            \
    do {                                                                \
        uint32_t __low;                                                 \
        EXTRACT_WORDS(hi, __low, d);                                    \
        (void)__low;                                                    \
    } while (0)
#define GET_LOW_WORD(lo, d)                                             \
    do {                                                                \
        uint32_t __high;                                                \
        EXTRACT_WORDS(__high, lo, d);                                   \
        (void)__high;                                                   \
    } while (0)
// The cast on lo stops a negative int from sign-extending over the high half: -1 becomes
// 0xFFFFFFFF.
#define INSERT_WORDS(d, hi, lo)                                         \
    do {                                                                \
        uint64_t __bits = ((uint64_t)(hi) << 32) | (uint32_t)(lo);      \
        double __value;                                                 \
        memcpy(&__value, &__bits, 8);                                   \
        (d) = __value;                                                  \
    } while (0)

// The including source must declare errno itself, since this header does not include errno.h.
#define __set_errno(value) (errno = (value))
