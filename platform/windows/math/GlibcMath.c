/* exp, log, sin, cos and pow for the Windows programs and the DLL: glibc's, chosen as glibc on
 * x86-64 chooses them, so that every result is the one Linux gives on the same processor: its
 * build for FMA and AVX2 where the processor has both, else its plain build. (glibc also has a
 * build for AMD's FMA4 alone, which rounds as the FMA one; such a processor gets the plain build
 * here, which cannot run FMA3 code.) */
#include <math.h>

double tonvex_exp_plain(double), tonvex_exp_fused(double);
double tonvex_log_plain(double), tonvex_log_fused(double);
double tonvex_sin_plain(double), tonvex_sin_fused(double);
double tonvex_cos_plain(double), tonvex_cos_fused(double);
double tonvex_pow_plain(double, double), tonvex_pow_fused(double, double);

static int fused(void)
{
    /* Threads that ask at once all find the same answer. */
    static volatile int known = -1;
    if (known < 0) {
        __builtin_cpu_init();
        known = __builtin_cpu_supports("fma") && __builtin_cpu_supports("avx2");
    }
    return known;
}

double exp(double x)
{
    return fused() ? tonvex_exp_fused(x) : tonvex_exp_plain(x);
}

double log(double x)
{
    return fused() ? tonvex_log_fused(x) : tonvex_log_plain(x);
}

double sin(double x)
{
    return fused() ? tonvex_sin_fused(x) : tonvex_sin_plain(x);
}

double cos(double x)
{
    return fused() ? tonvex_cos_fused(x) : tonvex_cos_plain(x);
}

double pow(double x, double y)
{
    return fused() ? tonvex_pow_fused(x, y) : tonvex_pow_plain(x, y);
}
