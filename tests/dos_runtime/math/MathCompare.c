/* Compares a candidate exp, log and sin for the DOS build with this machine's glibc on the
   arguments the player gives them. Built twice: REFERENCE (x86-64, the system's libm) writes each
   argument with its result; the candidate (32-bit i486 code, the x87 at 53-bit precision) reads
   them, computes its own and counts the results that differ in any bit, and the differences
   that would change what the player derives from them. With GENERIC_REFERENCE the reference is
   the candidate's own code built for x86-64 without floating-point contraction. */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { Log, ExpPitch, ExpVolume, Sin, Functions };
static const char* const names[Functions] = {
    "log(product), products 1..127^3 (all)",
    "exp(0.057762265 * note), notes -30..160",
    "exp(0.0795 * value), values 0..127 (all)",
    "sin(phase), phases 0..1e5",
};

struct Sample {
    uint32_t function;
    uint32_t unused;
    double argument;
    double result;
};

static uint64_t state = 0x9E3779B97F4A7C15u;
static double uniform(void)
{
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return (double)(state >> 11) * 0x1p-53;
}

#ifdef REFERENCE
#ifdef GENERIC_REFERENCE
/* The same generic code built for x86-64 without contraction: the candidate to use in both builds. */
double tonvex_glibc_exp(double);
double tonvex_glibc_log(double);
double tonvex_glibc_sin(double);
#define exp tonvex_glibc_exp
#define log tonvex_glibc_log
#define sin tonvex_glibc_sin
#endif
static void emit(uint32_t function, double argument, double result)
{
    struct Sample sample = {function, 0, argument, result};
    fwrite(&sample, sizeof sample, 1, stdout);
}

int main(int argc, char** argv)
{
    const long samples = argc > 1 ? atol(argv[1]) : 20000000;
    for (uint32_t product = 1; product <= 127u * 127u * 127u; ++product)
        emit(Log, (double)product, log((double)product));
    for (int value = 0; value <= 127; ++value)
        emit(ExpVolume, 0.0795 * value, exp(0.0795 * value));
    /* Every note in steps of 1/8192 (a pitch bend's finest step), then random notes. */
    for (long step = -30 * 8192; step <= 160 * 8192; ++step) {
        const double note = step / 8192.0;
        emit(ExpPitch, 0.057762265 * note, exp(0.057762265 * note));
    }
    for (long i = 0; i < samples; ++i) {
        const double note = -30.0 + 190.0 * uniform();
        emit(ExpPitch, 0.057762265 * note, exp(0.057762265 * note));
    }
    for (long i = 0; i < samples; ++i) {
        const double phase = 1e5 * uniform();
        emit(Sin, phase, sin(phase));
    }
    return 0;
}
#else
double tonvex_glibc_exp(double);
double tonvex_glibc_log(double);
double tonvex_glibc_sin(double);

static double candidate(uint32_t function, double argument)
{
    switch (function) {
    case Log: return tonvex_glibc_log(argument);
    case Sin: return tonvex_glibc_sin(argument);
    default: return tonvex_glibc_exp(argument);
    }
}

/* What the player keeps of a result: the volume level, the F-number's frequency, the
   interpreted volume, the vibrato's sine (kept whole). */
static int64_t derived(uint32_t function, double argument, double result)
{
    switch (function) {
    case Log: return argument <= 8725 ? 0 : (int64_t)(result * 11.541561 - 103.72845);
    case ExpVolume: return (int64_t)(result * 0.2092);
    case ExpPitch: {
        /* The block and F-number the chip is written. */
        double frequency = 172.00093 * result;
        int64_t block = 0;
        while (frequency >= 1023.5f && block < 7) {
            frequency *= 0.5;
            ++block;
        }
        return block << 10 | (int64_t)(frequency + 0.5);
    }
    default: {
        int64_t bits;
        memcpy(&bits, &result, sizeof bits);
        return bits;
    }
    }
}

int main(void)
{
    /* 53-bit precision, round to nearest, every exception masked. */
    const uint16_t control = 0x027F;
    __asm__ volatile("fldcw %0" : : "m"(control));
    long counts[Functions] = {0};
    long differing[Functions] = {0};
    long derivedDiffering[Functions] = {0};
    struct Sample sample;
    while (fread(&sample, sizeof sample, 1, stdin) == 1) {
        if (sample.function >= Functions)
            return 2;
        const double mine = candidate(sample.function, sample.argument);
        ++counts[sample.function];
        if (memcmp(&mine, &sample.result, sizeof mine) != 0) {
            ++differing[sample.function];
            if (derived(sample.function, sample.argument, mine) !=
                derived(sample.function, sample.argument, sample.result))
                ++derivedDiffering[sample.function];
            if (differing[sample.function] <= 3)
                printf("  %s: %a: glibc %a, candidate %a\n", names[sample.function], sample.argument,
                       sample.result, mine);
        }
    }
    int status = 0;
    for (int f = 0; f < Functions; ++f) {
        printf("%-45s %10ld results, %ld differ (%ld in what the player keeps)\n", names[f], counts[f],
               differing[f], derivedDiffering[f]);
        if (differing[f] != 0)
            status = 1;
    }
    return status;
}
#endif
