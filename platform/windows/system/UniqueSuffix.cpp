/*
 * Builds a six-character suffix by writing a mixed 64-bit seed in base 62.
 */
#include "system/UniqueSuffix.h"

#include <windows.h>

std::string uniqueSuffix(unsigned count)
{
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    unsigned long long seed = static_cast<unsigned long long>(now.QuadPart) * 6364136223846793005ull +
                              GetCurrentProcessId() * 1442695040888963407ull + count * 0x9E3779B97F4A7C15ull;
    std::string suffix;
    for (int i = 0; i < 6; ++i) {
        // The remainder picks a character and the division brings up the next digit; the -1 leaves
        // out the array's closing NUL.
        suffix.push_back(Letters[seed % (sizeof Letters - 1)]);
        seed /= sizeof Letters - 1;
    }
    return suffix;
}
