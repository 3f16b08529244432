#pragma once
// The few definitions of glibc's sys/cdefs.h that its maths code uses and MinGW's headers lack.
#define __always_inline __inline __attribute__((__always_inline__))
#ifndef __glibc_likely
#define __glibc_likely(cond) __builtin_expect((cond), 1)
#define __glibc_unlikely(cond) __builtin_expect((cond), 0)
#endif
