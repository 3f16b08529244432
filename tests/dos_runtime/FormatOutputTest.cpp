// The runtime's printf formatting beside glibc's, on a table of cases and on random doubles,
// precisions and flags.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "platform/dos/runtime/FormatOutput.h"

namespace {

// Each test puts the same format and arguments through the runtime and through vsnprintf and
// compares the results. Both wrappers return the count joined to the text, as in "3:1.5", so a
// single string comparison covers the return value and every character. The double tests reach
// them from a table and from a seeded generator, the integer test through a macro. The last test
// calls the runtime directly on an eight-byte buffer, where the expected counts and bytes are
// written out by hand.
std::string ours(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    char text[1400];
    const int length = dosrt::formatToBuffer(text, sizeof text, format, arguments);
    va_end(arguments);
    return std::to_string(length) + ":" + text;
}

std::string glibcs(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    char text[1400];
    const int length = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return std::to_string(length) + ":" + text;
}

// The arguments are pasted into two calls, so they must have no side effects. On failure the
// message shows them as they stand in the source.
#define EXPECT_LIKE_GLIBC(...) EXPECT_EQ(ours(__VA_ARGS__), glibcs(__VA_ARGS__)) << #__VA_ARGS__

double fromBits(uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

TEST(FormatOutput, DoublesLikeGlibcOnATableOfCases)
{
    // Many of these sit on a rounding edge: 0.5, 1.5 and 2.5 are exact ties, which "%.0f" rounds
    // to the even 0, 2 and 2. With "%g", 999999.5 rounds up to seven digits and so changes to the
    // exponent form, 1e+06.
    const double values[] = {0.0, -0.0, 1.0, -1.0, 0.5, 1.5, 2.5, 0.125, 0.05, 0.15, 0.25, 0.35, 1e-5, 1e-4,
        9.5, 99.5, 999999.5, 9.9999995, 123456789.0, 1e15, 1e16, 1e17, 1e21, 1e22, 1e23, 0.1, 0.2, 0.3,
        1.0 / 3, 2.0 / 3, 1.005, 2.675, 5e-324, 2.2250738585072009e-308, DBL_MIN, DBL_MAX, 4.35, 0.000123456,
        172.00093, 1903.0, 440.0, 3.14159265358979, HUGE_VAL, -HUGE_VAL, std::nan(""), -std::nan("")};
    // "%.1100f" goes past the 1074 decimals of 5e-324. For DBL_MAX it makes 309 + 1 + 1100 = 1410
    // characters, more than the wrappers' buffers hold, so that pair also compares the cut text
    // and the full count.
    const char* const formats[] = {"%f", "%e", "%g", "%E", "%G", "%F", "%.0f", "%.0e", "%.0g", "%#.0f",
        "%#.0e", "%#g", "%#.3g", "%.1f", "%.2f", "%.3e", "%.10g", "%.17g", "%.20f", "%.40e", "%+f", "% e",
        "%+ g", "%12.4f", "%-12.4f|", "%012.4f", "%-012.3e|", "%+015g", "%08.3G", "%.1100f", "%.760e", "%lf",
        "%5.0f", "%30.20g", "%.15g", "%#.20g", "%010f", "%-10g|"};
    for (const double value : values)
        for (const char* format : formats)
            EXPECT_EQ(ours(format, value), glibcs(format, value)) << format << " " << std::hexfloat << value;
    EXPECT_LIKE_GLIBC("%.3f and %.2e and %g", 1.0005, 12345.678, 0.0001);
    EXPECT_LIKE_GLIBC("%*.*f|%-*g|", 12, 3, 2.5, 9, 1e-7);
    // A negative width from the arguments means left-justified in its absolute value, and a
    // negative precision counts as none given, so 7.0 prints with six decimals.
    EXPECT_LIKE_GLIBC("%*f|%.*e", -10, 1.25, -1, 7.0);
    EXPECT_LIKE_GLIBC("%Lf %Lg", 1.5L, 1e300L);
}

TEST(FormatOutput, DoublesLikeGlibcOnRandomValuesPrecisionsAndFlags)
{
    std::mt19937_64 random(30);
    const char conversions[] = "feEgGF";
    const char* const flagSets[] = {"", "-", "+", " ", "#", "0", "+0", "-#", " #0", "+-"};
    for (int i = 0; i < 300000; ++i) {
        double value;
        switch (i % 4) {
        case 0: value = fromBits(random()); break;  // every exponent, NaNs and infinities too
        // The shift leaves 53 bits, which a double holds exactly; ldexp then scales them by 2^-100
        // to 2^19.
        case 1: value = std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 120) - 100); break;
        case 2: value = static_cast<double>(random() % 2000000) / 1000.0 - 1000.0; break;  // ties in decimal
        // A small integer over a power of two is exact in binary, so true ties come up often: 5/8
        // = 0.625 at precision 2 must give 0.62.
        default: value = std::ldexp(static_cast<double>(random() % 64), -static_cast<int>(random() % 12)); break;
        }
        const int precision = random() % 8 == 0 ? static_cast<int>(random() % 340) : static_cast<int>(random() % 20);
        const int width = static_cast<int>(random() % 30);
        char format[32];
        // The flags "+0" with width 12, precision 3 and 'e' give "%+012.3e". A width of 0 is read
        // as the zero flag with no width.
        std::snprintf(format, sizeof format, "%%%s%d.%d%c", flagSets[random() % 10], width, precision,
                      conversions[random() % 6]);
        // A huge %f of a huge value is longer than the buffers: the exponent forms and %g only.
        if ((format[std::strlen(format) - 1] == 'f' || format[std::strlen(format) - 1] == 'F') &&
            std::fabs(value) > 1e200)
            continue;
        ASSERT_EQ(ours(format, value), glibcs(format, value)) << format << " " << std::hexfloat << value;
    }
}

TEST(FormatOutput, IntegersStringsAndPointersLikeGlibc)
{
    EXPECT_LIKE_GLIBC("%d %i %d %d", 0, -1, INT_MAX, INT_MIN);
    EXPECT_LIKE_GLIBC("%u %x %X %o", 4000000000u, 0xDEADBEEFu, 0xabcdefu, 0777u);
    EXPECT_LIKE_GLIBC("%#x %#X %#o %#o %#x", 255u, 255u, 8u, 0u, 0u);
    // Zero at precision zero prints no digits, but '#' with 'o' still forces one 0.
    EXPECT_LIKE_GLIBC("%.0d|%.0x|%#.0o|%5.0d|", 0, 0u, 0u, 0);
    EXPECT_LIKE_GLIBC("%+d % d %+ d %+d", 5, 5, 5, -5);
    // A precision switches the zero flag off: "%05.2d" of 7 is three blanks and 07.
    EXPECT_LIKE_GLIBC("%05d|%-5d|%5.3d|%-05d|%05.2d|", -42, -42, -42, 42, 7);
    EXPECT_LIKE_GLIBC("%*d|%-*d|%*d|", 6, 1, 6, 2, -6, 3);
    // The length modifier narrows the promoted int: 300 becomes 44 as a char, 70000 becomes 4464
    // as a short.
    EXPECT_LIKE_GLIBC("%hhd %hhu %hd %hu", 300, 300, 70000, 70000);
    EXPECT_LIKE_GLIBC("%ld %lu %lld %llu %llx", LONG_MIN, ULONG_MAX, LLONG_MIN, ULLONG_MAX, 0x123456789abcdefULL);
    EXPECT_LIKE_GLIBC("%zu %zd %td %jd", size_t{12345}, ptrdiff_t{-7}, ptrdiff_t{-9}, intmax_t{-1});
    EXPECT_LIKE_GLIBC("%s|%10s|%-10s|%.2s|%5.1s|", "text", "right", "left", "cut", "xyz");
    // glibc prints (null) for a null string, but nothing when the precision is too small for all
    // six characters.
    EXPECT_LIKE_GLIBC("%s|%.3s|%10s|", static_cast<const char*>(nullptr), static_cast<const char*>(nullptr),
                      static_cast<const char*>(nullptr));
    EXPECT_LIKE_GLIBC("%c%c%3c|%-3c|", 'a', 0x142, 'b', 'c');
    EXPECT_LIKE_GLIBC("%p|%p|%20p|%-20p|", static_cast<void*>(nullptr), reinterpret_cast<void*>(0x1234),
                      reinterpret_cast<void*>(0xabc), static_cast<void*>(nullptr));
    EXPECT_LIKE_GLIBC("100%% %5%|%-5%|");
    EXPECT_LIKE_GLIBC("+%-2d=%-2d-%-2d", 7, 12, 127);
}

TEST(FormatOutput, CutsToTheBufferAndCountsTheWholeText)
{
    char text[8];
    std::memset(text, 'x', sizeof text);
    auto format = [&](size_t size, const char* f, ...) {
        va_list arguments;
        va_start(arguments, f);
        const int length = dosrt::formatToBuffer(text, size, f, arguments);
        va_end(arguments);
        return length;
    };
    // The whole text "abcdef-12345" has 12 characters; seven fit in front of the terminator.
    EXPECT_EQ(format(sizeof text, "%s-%d", "abcdef", 12345), 12);
    EXPECT_STREQ(text, "abcdef-");
    std::memset(text, 'x', sizeof text);
    // At size 0 not even a terminator may be written, so the 'x' put there beforehand must
    // survive.
    EXPECT_EQ(format(0, "%g", 1.5), 3);
    EXPECT_EQ(text[0], 'x');
    EXPECT_EQ(format(1, "%g", 1.5), 3);
    EXPECT_EQ(text[0], 0);
    // Long padding is written in pieces and counted whole.
    EXPECT_EQ(format(sizeof text, "%5000d", 1), 5000);
    EXPECT_STREQ(text, "       ");
}
