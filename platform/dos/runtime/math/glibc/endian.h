#pragma once
// glibc's own endian.h adds the halves of a double, here on a little-endian x86.
#include_next <endian.h>
#define HIGH_HALF 1
#define LOW_HALF 0
#define LITTLE_ENDI 1
