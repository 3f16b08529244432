// strtod, strtol and strtoul of the runtime beside glibc's: values, ends and errno.
#include <gtest/gtest.h>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "platform/dos/runtime/NumberParsing.h"

namespace {

// One helper parses a text with strtod and with the runtime and compares value, end and error; the
// double tests feed it fixed cases, very long numbers, printed random doubles and points halfway
// between two doubles. Values are compared as bit patterns, since == would take -0 for 0. The
// integer test makes the same comparison in its own loop with 64-bit limits, then checks 32-bit
// limits against written-out results. The runtime returns its error in the result while glibc uses
// errno, so errno is cleared before each glibc call and saved right after it.
uint64_t bitsOf(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

void expectDoubleLikeGlibc(const std::string& text)
{
    // strtod leaves errno alone on success, so an ERANGE from an earlier text would otherwise
    // count against this one.
    errno = 0;
    char* end = nullptr;
    const double expected = std::strtod(text.c_str(), &end);
    const int expectedError = errno;
    const dosrt::ParsedDouble parsed = dosrt::parseDouble(text.c_str());
    // For a NaN just the sign is compared, since its payload bits may differ between the two
    // parsers.
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(parsed.value) && std::signbit(parsed.value) == std::signbit(expected)) << text;
    else
        EXPECT_EQ(bitsOf(parsed.value), bitsOf(expected)) << text << " " << std::hexfloat << parsed.value
                                                         << " " << expected;
    EXPECT_EQ(parsed.end - text.c_str(), end - text.c_str()) << text;
    EXPECT_EQ(parsed.error, expectedError) << text;
}

} // namespace

TEST(NumberParsing, DoublesLikeGlibcOnATableOfCases)
{
    // Incomplete forms must end where the last valid number did: "1e+" after the 1, "0x" after the
    // 0, "INFINITE" after its first three letters, and "." at the very start. Around 2.47e-324,
    // half the smallest subnormal, the last digit decides between zero and that subnormal.
    const char* const cases[] = {"0", "-0", "1", "+1.5", "  \t\n42", "1e10", "1E-10", "1.", ".5", ".", "-.",
        "e5", "1e", "1e+", "1e-x", "0x", "0x.", "0x1p", "0x1P-3", "0x1.8p1", "-0X.8", "0x1.fffffffffffff8p1023",
        "0x1p-1075", "0x1.00000000000008p0", "0x1.00000000000008000001p0", "0x0.0000000000001p-1022",
        "inf", "-Infinity", "INFINITE", "nan", "-NaN", "nan(123abc)", "nan(", "nan(x y)", "infx",
        "0.1", "0.2", "0.3", "1.005", "2.675", "172.00093", "0.057762265", "11.541561", "103.72845",
        "9007199254740993", "9007199254740992.5", "9007199254740993.0000000000000000001",
        "2.2250738585072011e-308", "2.2250738585072012e-308", "2.2250738585072014e-308",
        "2.225073858507201136057409796709131975934819546351645648e-308", "4.9406564584124654e-324",
        "2.4703282292062327e-324", "2.4703282292062328e-324", "2.47032822920623272e-324", "1e-400", "-1e-400",
        "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308", "1e309", "-1e5000",
        "179769313486231580793728971405301e276", "0.000000000000000000000000000000000000001e39",
        "123456789012345678901234567890", "1e-320", "1.5e-323", "3e-324", "0e999999", "0.0e-999999", "1e99999999999",
        "00000000000000000000000000001", "1_000", "12abc", "--1", "+-1", " + 1"};
    for (const char* text : cases)
        expectDoubleLikeGlibc(text);
    // Longer than the digits kept exactly: the tail decides between two doubles.
    std::string tie = "9007199254740993";
    // 9007199254740993 is 2^53 + 1, halfway between two doubles, and rounds to the even ...992.
    // The zeros keep it a tie; the 1 behind them in the next case must push it up to ...994.
    expectDoubleLikeGlibc(tie + "." + std::string(900, '0'));
    expectDoubleLikeGlibc(tie + "." + std::string(900, '0') + "1");
    // The value is 10^-5001 times 10^5000, or 0.1: neither the zeros nor the exponent may be
    // judged out of range on its own.
    expectDoubleLikeGlibc("0." + std::string(5000, '0') + "1e5000");
    expectDoubleLikeGlibc(std::string(1000, '9'));
}

TEST(NumberParsing, DoublesLikeGlibcOnRandomValuesAndHalfwayPoints)
{
    std::mt19937_64 random(30);
    char text[1200];
    for (int i = 0; i < 100000; ++i) {
        uint64_t bits = random();
        // An exponent field of all ones means infinity or NaN, which has no midpoint to a
        // neighbour.
        if ((bits >> 52 & 0x7FF) == 0x7FF)
            continue;
        double value;
        std::memcpy(&value, &bits, sizeof value);
        // Seventeen significant digits identify a double, so odd rounds must give back the value
        // itself; even rounds print 1 to 25 digits and mostly land between doubles when there are
        // few.
        if (i % 2)
            std::snprintf(text, sizeof text, "%.17g", value);
        else
            std::snprintf(text, sizeof text, "%.*e", static_cast<int>(random() % 25), value);
        expectDoubleLikeGlibc(text);
        // The exact midpoint to the next double (a long double holds it), and just beside it.
        const long double midpoint = (static_cast<long double>(value) + std::nextafter(value, HUGE_VAL)) / 2;
        // 800 decimals write the midpoint out in full, so the text is an exact tie; the 25
        // decimals further down usually round it to one side.
        std::snprintf(text, sizeof text, "%.800Le", midpoint);
        expectDoubleLikeGlibc(text);
        std::snprintf(text, sizeof text, "%.25Le", midpoint);
        expectDoubleLikeGlibc(text);
    }
}

TEST(NumberParsing, IntegersLikeGlibc)
{
    struct Case {
        const char* text;
        int base;
    };
    // With base 0 the prefix chooses: "017" is octal 15, and "08" stops after its 0. Bases 1, 37
    // and -1 must be refused with EINVAL.
    const Case cases[] = {{"0", 10}, {"-0", 10}, {"  +123xyz", 10}, {"-2147483648", 10}, {"2147483648", 10},
        {"9223372036854775807", 10}, {"9223372036854775808", 10}, {"-9223372036854775809", 10},
        {"18446744073709551615", 10}, {"18446744073709551616", 10}, {"99999999999999999999999", 10},
        {"-1", 10}, {"0x1F", 0}, {"0X1f", 16}, {"1f", 16}, {"0x", 16}, {"0xg", 0}, {"017", 0}, {"08", 0},
        {"z", 36}, {"ZZ", 36}, {"101", 2}, {"2", 2}, {"", 10}, {"-", 10}, {" ", 10}, {"+", 0}, {"12", 1},
        {"12", 37}, {"12", -1}, {"\t\v\f\r\n 7", 10}};
    for (const Case& c : cases) {
        errno = 0;
        char* end = nullptr;
        const long long expected = std::strtoll(c.text, &end, c.base);
        const int expectedError = errno;
        const dosrt::ParsedInteger parsed = dosrt::parseSigned(c.text, c.base, LLONG_MIN, LLONG_MAX);
        // The field is unsigned, but a negative result is already stored in it as two's
        // complement, so the cast brings the sign back.
        EXPECT_EQ(static_cast<long long>(parsed.magnitude), expected) << c.text << " base " << c.base;
        EXPECT_EQ(parsed.error, expectedError) << c.text;
        // Where the base is refused, glibc leaves the end as it was (and the sanitizer's strtol
        // sets it to null): nothing to compare.
        const bool refused = expectedError == EINVAL;
        if (!refused) {
            EXPECT_EQ(parsed.end - c.text, end - c.text) << c.text;
        }

        // The signed call may have left ERANGE behind: 9223372036854775808 is too large for it but
        // fits the unsigned one.
        errno = 0;
        const unsigned long long expectedUnsigned = std::strtoull(c.text, &end, c.base);
        const int expectedUnsignedError = errno;
        const dosrt::ParsedInteger unsignedParsed = dosrt::parseUnsigned(c.text, c.base, ULLONG_MAX);
        EXPECT_EQ(unsignedParsed.magnitude, expectedUnsigned) << c.text;
        if (!refused) {
            EXPECT_EQ(unsignedParsed.end - c.text, end - c.text) << c.text;
        }
        EXPECT_EQ(unsignedParsed.error, expectedUnsignedError) << c.text;
    }
    // The 32-bit long of the DOS program: its own limits.
    const dosrt::ParsedInteger high = dosrt::parseSigned("2147483648", 10, INT32_MIN, INT32_MAX);
    // The text is one above the limit, so the result must stop at the limit and report ERANGE.
    EXPECT_EQ(static_cast<int32_t>(high.magnitude), INT32_MAX);
    EXPECT_EQ(high.error, ERANGE);
    const dosrt::ParsedInteger low = dosrt::parseSigned("-2147483649", 10, INT32_MIN, INT32_MAX);
    EXPECT_EQ(static_cast<int32_t>(low.magnitude), INT32_MIN);
    // A minus sign is accepted for unsigned numbers and wraps within the given limit: -1 becomes
    // 2^32 - 1, not 2^64 - 1, without an error.
    const dosrt::ParsedInteger negated = dosrt::parseUnsigned("-1", 10, UINT32_MAX);
    EXPECT_EQ(negated.magnitude, UINT32_MAX);
    EXPECT_EQ(negated.error, 0);
    EXPECT_EQ(dosrt::parseUnsigned("4294967296", 10, UINT32_MAX).error, ERANGE);
}
