#pragma once
// What glibc's endian.h gives its maths code, which MinGW lacks: x86-64 is little-endian.
#define __LITTLE_ENDIAN 1234
#define __BIG_ENDIAN 4321
#define __BYTE_ORDER __LITTLE_ENDIAN
#define __FLOAT_WORD_ORDER __BYTE_ORDER
#define HIGH_HALF 1
#define LOW_HALF 0
#define LITTLE_ENDI 1
