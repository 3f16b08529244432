/*
 * Formats printf-style text and hands it piece by piece to a sink. formatOutput walks the format
 * string, fills one Conversion per '%' sequence and draws the arguments in order through an
 * ArgumentList. The integer, string and floating-point formatters turn each value into a few
 * pieces of text and runs of padding, which a Writer passes on while it adds up their length.
 * Padding and the zero tail of a long precision travel as counts, so they need no memory of their
 * own. formatToBuffer runs the same code over a sink that stops storing when the buffer is full,
 * so both entry points return the length of the complete text.
 */
#include "platform/dos/runtime/FormatOutput.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "platform/dos/runtime/DecimalDigits.h"

namespace dosrt {

namespace {

// One parsed conversion. Parsing leaves width at zero or above, which the padding code relies on
// when it casts width to unsigned.
struct Conversion {
    bool leftAlign = false;
    bool plusSign = false;
    bool spaceSign = false;
    bool alternate = false;
    bool zeroPad = false;
    int width = 0;
    int precision = -1;  // none given
    char length = 0;     // 'H' hh, 'h', 'l', 'L' ll, 'j', 'z', 't', 'D' long double
    char specifier = 0;
};

// Counts what is written; the sink sees every piece.
struct Writer {
    const OutputSink& sink;
    // Kept in 64 bits so that a text longer than INT_MAX is still counted correctly and
    // formatOutput can report it as -1 at the end.
    uint64_t total = 0;

    void put(const char* text, size_t length)
    {
        if (length == 0)
            return;
        total += length;
        sink.write(sink.context, text, length);
    }
    // Sends the run in blocks of 32, so a count of 70 goes out as 32, 32 and 6. A count of zero or
    // less writes nothing.
    void repeat(char c, int count)
    {
        char block[32];
        std::memset(block, c, sizeof block);
        while (count > 0) {
            const int piece = count < 32 ? count : 32;
            put(block, static_cast<size_t>(piece));
            count -= piece;
        }
    }
};

// The number's text in three parts (sign or prefix, leading zeros, digits), padded to the width.
void emitPadded(Writer& out, const Conversion& conversion, const char* prefix, size_t prefixLength,
                int zeros, const char* body, size_t bodyLength, bool zeroPadAllowed)
{
    // Summed in 64 bits because zeros can be close to INT_MAX. The cast back to int below happens
    // only when the sum is under the width, so it fits.
    const uint64_t used = prefixLength + static_cast<uint64_t>(zeros) + bodyLength;
    int padding = used < static_cast<uint64_t>(conversion.width)
                      ? conversion.width - static_cast<int>(used) : 0;
    if (conversion.leftAlign) {
        out.put(prefix, prefixLength);
        out.repeat('0', zeros);
        out.put(body, bodyLength);
        out.repeat(' ', padding);
        return;
    }
    // Turns the padding into leading zeros, which go after the prefix: -42 under %05d has 3
    // characters used and 2 of padding, giving "-0042" and not "00-42".
    if (conversion.zeroPad && zeroPadAllowed) {
        zeros += padding;
        padding = 0;
    }
    out.repeat(' ', padding);
    out.put(prefix, prefixLength);
    out.repeat('0', zeros);
    out.put(body, bodyLength);
}

// Takes sign and magnitude apart, so one digit loop serves signed and unsigned values. A magnitude
// of zero yields no digits at all; the code after the loop decides whether a 0 appears.
void formatInteger(Writer& out, const Conversion& conversion, uint64_t magnitude, bool negative)
{
    const char specifier = conversion.specifier;
    const bool isSigned = specifier == 'd' || specifier == 'i';
    const unsigned base = specifier == 'o' ? 8 : (specifier == 'x' || specifier == 'X' || specifier == 'p') ? 16 : 10;
    const char* digitSet = specifier == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";

    // The longest case is a 64-bit value in octal, 22 digits. The digits are produced lowest first
    // and so are stored backwards from the end.
    char text[24];
    int length = 0;
    char* end = text + sizeof text;
    for (uint64_t rest = magnitude; rest != 0; rest /= base)
        *(end - ++length) = digitSet[rest % base];
    const char* digits = end - length;

    char prefix[2];
    size_t prefixLength = 0;
    if (isSigned) {
        if (negative)
            prefix[prefixLength++] = '-';
        else if (conversion.plusSign)
            prefix[prefixLength++] = '+';
        else if (conversion.spaceSign)
            prefix[prefixLength++] = ' ';
    }
    // Zero gets no 0x, so %#x of 0 prints just "0".
    if ((conversion.alternate || specifier == 'p') && base == 16 && magnitude != 0) {
        prefix[prefixLength++] = '0';
        prefix[prefixLength++] = specifier == 'X' ? 'X' : 'x';
    }
    // For integers the precision is a minimum number of digits: 42 under %.5d needs 3 zeros and
    // becomes "00042".
    int zeros = conversion.precision > length ? conversion.precision - length : 0;
    // An octal number's alternate form starts with a 0, even where precision 0 drops the digits.
    if (base == 8 && conversion.alternate && zeros == 0 && (length == 0 || digits[0] != '0'))
        zeros = 1;
    // Zero prints as "0" unless the precision is explicitly 0, in which case the number is empty
    // and only sign and padding remain. A given precision also switches off the 0 flag, through
    // the last argument below.
    if (length == 0 && conversion.precision != 0 && zeros == 0)
        zeros = 1;  // zero itself
    emitPadded(out, conversion, prefix, prefixLength, zeros, digits, static_cast<size_t>(length),
               conversion.precision < 0);
}

// The text of a finite double after its sign, from rounded digits: the digits and point in
// `body`, then a count of zeros, then the exponent.
struct FloatText {
    // Belongs to the caller and must have room for all stored digits, since appendChar does not
    // check.
    char* body;
    size_t length = 0;
    // Zeros beyond the buffer: a long precision's tail is written as a count, not stored.
    int fractionZeros = 0;
    char exponentText[8] = {};
    size_t exponentLength = 0;
};

void appendChar(FloatText& text, char c) { text.body[text.length++] = c; }

// Fixed notation of `digits` with `fraction` digits after the point; the tail beyond the
// significant digits is counted, not stored.
void fixedText(FloatText& text, const DecimalDigits& digits, int fraction, bool point)
{
    if (digits.pointPosition <= 0 || digits.count == 0) {
        appendChar(text, '0');
    } else {
        for (int i = 0; i < digits.pointPosition; ++i)
            appendChar(text, digits.at(i));
    }
    if (fraction > 0 || point)
        appendChar(text, '.');
    // Digits of the fraction that can be nonzero end at the last digit; the rest are zeros.
    const int position = digits.count == 0 ? 0 : digits.pointPosition;
    // Counts from the point to the last digit. 0.03125 has digits 3125 and pointPosition -1, so 5
    // places are stored, "03125", and %.8f leaves 3 to fractionZeros. The first index passed to
    // at() is then -1, so the result depends on at() giving '0' outside the digits.
    int stored = digits.count - position;
    if (stored > fraction)
        stored = fraction;
    if (stored < 0)
        stored = 0;
    for (int i = 0; i < stored; ++i)
        appendChar(text, digits.at(position + i));
    text.fractionZeros = fraction - stored;
}

// Writes one digit, the point and the fraction into the body, and keeps the exponent apart because
// the counted zeros must be written between the two.
void exponentText(FloatText& text, const DecimalDigits& digits, int fraction, bool point, bool upper)
{
    appendChar(text, digits.count == 0 ? '0' : digits.digits[0]);
    if (fraction > 0 || point)
        appendChar(text, '.');
    int stored = digits.count - 1;
    if (stored > fraction)
        stored = fraction;
    if (stored < 0)
        stored = 0;
    for (int i = 0; i < stored; ++i)
        appendChar(text, digits.digits[1 + i]);
    text.fractionZeros = fraction - stored;
    // pointPosition counts the digits before the point, so 1234.5 has 4 and exponent 3. The
    // exponent gets a sign and at least two digits, "e+03", with a third from 100 on.
    int exponent = digits.count == 0 ? 0 : digits.pointPosition - 1;
    char* e = text.exponentText;
    *e++ = upper ? 'E' : 'e';
    *e++ = exponent < 0 ? '-' : '+';
    if (exponent < 0)
        exponent = -exponent;
    if (exponent >= 100)
        *e++ = static_cast<char>('0' + exponent / 100);
    *e++ = static_cast<char>('0' + exponent / 10 % 10);
    *e++ = static_cast<char>('0' + exponent % 10);
    text.exponentLength = static_cast<size_t>(e - text.exponentText);
}

void formatDouble(Writer& out, const Conversion& conversion, double value)
{
    const char specifier = conversion.specifier;
    const bool upper = specifier == 'F' || specifier == 'E' || specifier == 'G';
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // Read from the sign bit rather than by comparing with zero, so that negative zero keeps its
    // minus sign.
    const bool negative = (bits >> 63) != 0;
    char prefix[1];
    size_t prefixLength = 0;
    if (negative)
        prefix[prefixLength++] = '-';
    else if (conversion.plusSign)
        prefix[prefixLength++] = '+';
    else if (conversion.spaceSign)
        prefix[prefixLength++] = ' ';

    // An exponent field of all ones marks infinity, or NaN if any fraction bit is set. These are
    // padded with spaces even under the 0 flag.
    if (((bits >> 52) & 0x7FF) == 0x7FF) {
        const bool nan = (bits & ((uint64_t{1} << 52) - 1)) != 0;
        const char* word = nan ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
        emitPadded(out, conversion, prefix, prefixLength, 0, word, 3, false);
        return;
    }

    DecimalDigits digits = DecimalDigits::of(negative ? -value : value);
    int precision = conversion.precision < 0 ? 6 : conversion.precision;
    // The longest body: 2^-1074 in full, 1074 digits after "0.".
    char body[1100];
    FloatText text{body};
    if (specifier == 'f' || specifier == 'F') {
        // roundTo counts from the first significant digit, so the digits before the point are
        // added: 123.456 under %.1f keeps 3 + 1 digits and gives 123.5.
        digits.roundTo(digits.pointPosition + precision);
        fixedText(text, digits, precision, conversion.alternate);
    } else if (specifier == 'e' || specifier == 'E') {
        digits.roundTo(precision + 1);
        exponentText(text, digits, precision, conversion.alternate, upper);
    } else {
        if (precision == 0)
            precision = 1;
        const int exponentBefore = digits.count == 0 ? 0 : digits.pointPosition - 1;
        digits.roundTo(precision);
        // Taken again after rounding, which can carry into a new digit. 999.75 under %.3g goes
        // from exponent 2 to 3, which meets the special case below and prints "1e+03".
        const int exponent = digits.count == 0 ? 0 : digits.pointPosition - 1;
        if (exponent < precision && exponent >= -4)
            fixedText(text, digits, precision - 1 - exponent, conversion.alternate);
        else if (exponentBefore == precision - 1 && exponent == precision)
            // glibc chooses the form before rounding: a fixed number whose rounding carried into one
            // digit more comes out in exponent form with the fixed form's fraction, which is none.
            exponentText(text, digits, 0, conversion.alternate, upper);
        else
            exponentText(text, digits, precision - 1, conversion.alternate, upper);
        if (!conversion.alternate) {
            // %g drops the fraction's trailing zeros, and the point with them.
            text.fractionZeros = 0;
            // Without a point the zeros at the end belong to the integer, and 100000 must keep
            // them. For 100 under %g the body is "100.", so only the point is dropped.
            if (std::memchr(body, '.', text.length)) {
                while (body[text.length - 1] == '0')
                    --text.length;
                if (body[text.length - 1] == '.')
                    --text.length;
            }
        }
    }

    // Width counts the whole text; zeros pad between the sign and the digits.
    const uint64_t used = prefixLength + text.length + static_cast<uint64_t>(text.fractionZeros) + text.exponentLength;
    // Padding is done here rather than in emitPadded because counted zeros and an exponent follow
    // the body. -3.5 under %08.2f uses 5 characters (sign, "3.5", one counted zero), so 3 zeros go
    // after the sign: "-0003.50".
    int padding = used < static_cast<uint64_t>(conversion.width) ? conversion.width - static_cast<int>(used) : 0;
    if (!conversion.leftAlign && !conversion.zeroPad)
        out.repeat(' ', padding);
    out.put(prefix, prefixLength);
    if (!conversion.leftAlign && conversion.zeroPad)
        out.repeat('0', padding);
    out.put(body, text.length);
    out.repeat('0', text.fractionZeros);
    out.put(text.exponentText, text.exponentLength);
    if (conversion.leftAlign)
        out.repeat(' ', padding);
}

void formatString(Writer& out, const Conversion& conversion, const char* text)
{
    // A null string prints "(null)" whole or not at all: a precision below 6 gives an empty text
    // instead of a cut-off word.
    if (!text)
        text = conversion.precision < 0 || conversion.precision >= 6 ? "(null)" : "";
    size_t length = 0;
    // With a precision, at most that many characters are read, so the string needs no terminating
    // zero within that length.
    if (conversion.precision < 0)
        length = std::strlen(text);
    else
        while (length < static_cast<size_t>(conversion.precision) && text[length] != 0)
            ++length;
    emitPadded(out, conversion, "", 0, 0, text, length, false);
}

// Reads a decimal number of a width or precision; saturates rather than overflowing.
int readCount(const char*& cursor)
{
    int value = 0;
    while (*cursor >= '0' && *cursor <= '9') {
        const int digit = *cursor++ - '0';
        value = value > (INT_MAX - digit) / 10 ? INT_MAX : value * 10 + digit;
    }
    return value;
}

// Wraps va_list so it can be passed by reference. On some platforms va_list is an array type,
// which behaves differently as a parameter; here the helpers advance the same list formatOutput
// reads.
struct ArgumentList {
    va_list list;
};

// Reads exactly one argument, whose type must match what the caller passed or later arguments are
// misread. Types shorter than int arrive promoted and are cut back here: 300 under %hhu prints 44.
uint64_t unsignedArgument(ArgumentList& arguments, char length)
{
    switch (length) {
    case 'H': return static_cast<unsigned char>(va_arg(arguments.list, unsigned int));
    case 'h': return static_cast<unsigned short>(va_arg(arguments.list, unsigned int));
    case 'l': return va_arg(arguments.list, unsigned long);
    case 'L': return va_arg(arguments.list, unsigned long long);
    case 'j': return va_arg(arguments.list, uintmax_t);
    case 'z': return va_arg(arguments.list, size_t);
    case 't': return static_cast<uint64_t>(va_arg(arguments.list, ptrdiff_t));
    default: return va_arg(arguments.list, unsigned int);
    }
}

int64_t signedArgument(ArgumentList& arguments, char length)
{
    switch (length) {
    case 'H': return static_cast<signed char>(va_arg(arguments.list, int));
    case 'h': return static_cast<short>(va_arg(arguments.list, int));
    case 'l': return va_arg(arguments.list, long);
    case 'L': return va_arg(arguments.list, long long);
    case 'j': return va_arg(arguments.list, intmax_t);
    // Goes through ptrdiff_t to extend the sign. With a 32-bit size_t, 0xFFFFFFFF would otherwise
    // widen to 4294967295 instead of -1.
    case 'z': return static_cast<int64_t>(static_cast<ptrdiff_t>(va_arg(arguments.list, size_t)));
    case 't': return va_arg(arguments.list, ptrdiff_t);
    default: return va_arg(arguments.list, int);
    }
}

} // namespace

// Reads from a copy of `arguments`, so the caller's list is not advanced. Returns the number of
// characters sent to the sink, or -1 if that exceeds INT_MAX, by which time the text has already
// been written.
int formatOutput(const OutputSink& sink, const char* format, va_list arguments)
{
    Writer out{sink};
    ArgumentList list;
    va_copy(list.list, arguments);
    const char* cursor = format;
    while (*cursor != 0) {
        const char* plain = cursor;
        while (*cursor != 0 && *cursor != '%')
            ++cursor;
        out.put(plain, static_cast<size_t>(cursor - plain));
        if (*cursor == 0)
            break;
        const char* start = cursor++;

        Conversion conversion;
        // Flags may come in any order and repeat. Leading zeros are consumed here, so the width
        // that follows starts with a nonzero digit.
        for (;; ++cursor) {
            if (*cursor == '-')
                conversion.leftAlign = true;
            else if (*cursor == '+')
                conversion.plusSign = true;
            else if (*cursor == ' ')
                conversion.spaceSign = true;
            else if (*cursor == '#')
                conversion.alternate = true;
            else if (*cursor == '0')
                conversion.zeroPad = true;
            else
                break;
        }
        if (*cursor == '*') {
            ++cursor;
            const int width = va_arg(list.list, int);
            // A negative width argument means left alignment in its absolute value. INT_MIN has no
            // positive counterpart in int, so it becomes INT_MAX.
            if (width < 0) {
                conversion.leftAlign = true;
                conversion.width = width == INT_MIN ? INT_MAX : -width;
            } else {
                conversion.width = width;
            }
        } else {
            conversion.width = readCount(cursor);
        }
        if (*cursor == '.') {
            ++cursor;
            if (*cursor == '*') {
                ++cursor;
                const int precision = va_arg(list.list, int);
                conversion.precision = precision < 0 ? -1 : precision;
            } else {
                // A point with no number after it reads as precision 0, which differs from no
                // precision at all.
                conversion.precision = readCount(cursor);
            }
        }
        switch (*cursor) {
        case 'h':
            conversion.length = cursor[1] == 'h' ? 'H' : 'h';
            cursor += cursor[1] == 'h' ? 2 : 1;
            break;
        case 'l':
            conversion.length = cursor[1] == 'l' ? 'L' : 'l';
            cursor += cursor[1] == 'l' ? 2 : 1;
            break;
        case 'q':
            conversion.length = 'L';
            ++cursor;
            break;
        case 'j': case 'z': case 't':
            conversion.length = *cursor++;
            break;
        case 'L':
            conversion.length = 'D';
            ++cursor;
            break;
        default:
            break;
        }
        conversion.specifier = *cursor;
        // Has to wait until the width is read, since a negative '*' argument can still set
        // leftAlign.
        if (conversion.leftAlign)
            conversion.zeroPad = false;
        if (conversion.plusSign)
            conversion.spaceSign = false;

        switch (conversion.specifier) {
        case 'd': case 'i': {
            const int64_t value = signedArgument(list, conversion.length);
            // Negated as unsigned because the lowest int64_t has no positive counterpart; this way
            // it gives 2^63.
            const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
            formatInteger(out, conversion, magnitude, value < 0);
            break;
        }
        case 'u': case 'o': case 'x': case 'X':
            formatInteger(out, conversion, unsignedArgument(list, conversion.length), false);
            break;
        case 'p': {
            const void* pointer = va_arg(list.list, void*);
            if (!pointer) {
                Conversion text = conversion;
                // A precision would cut "(nil)" short, so it is dropped; width and alignment still
                // apply.
                text.precision = -1;
                formatString(out, text, "(nil)");
            } else {
                conversion.alternate = true;
                formatInteger(out, conversion, reinterpret_cast<uintptr_t>(pointer), false);
            }
            break;
        }
        case 'c': {
            const char c = static_cast<char>(va_arg(list.list, int));
            // Passes the length explicitly, so a zero character is written like any other.
            emitPadded(out, conversion, "", 0, 0, &c, 1, false);
            break;
        }
        case 's':
            formatString(out, conversion, va_arg(list.list, const char*));
            break;
        case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': {
            // A long double must be fetched under its own type to keep the list in step, but is
            // then formatted with the range and precision of a double.
            const double value = conversion.length == 'D'
                ? static_cast<double>(va_arg(list.list, long double)) : va_arg(list.list, double);
            formatDouble(out, conversion, value);
            break;
        }
        case '%':
            out.put("%", 1);
            break;
        default:
            // Not a conversion this runtime knows: written as it stands, as glibc does.
            if (*cursor == 0) {
                // The format ended inside a conversion, as in "50%". Returns from here because the
                // step at the bottom of the loop would move past the terminating zero.
                out.put(start, static_cast<size_t>(cursor - start));
                va_end(list.list);
                return out.total > INT_MAX ? -1 : static_cast<int>(out.total);
            }
            // Includes the unknown character itself and takes no argument from the list.
            out.put(start, static_cast<size_t>(cursor + 1 - start));
            break;
        }
        ++cursor;
    }
    va_end(list.list);
    return out.total > INT_MAX ? -1 : static_cast<int>(out.total);
}

namespace {

struct BufferTarget {
    char* buffer;
    size_t room;  // characters that still fit before the terminating zero
};

// Stores what fits and drops the rest without signalling it. The Writer has already counted the
// full piece, so the returned length is not affected.
void writeToBuffer(void* context, const char* text, size_t length)
{
    auto* target = static_cast<BufferTarget*>(context);
    const size_t taken = length < target->room ? length : target->room;
    std::memcpy(target->buffer, text, taken);
    target->buffer += taken;
    target->room -= taken;
}

} // namespace

// Returns the length the complete text needs, as snprintf does. With size 4, "hello" is stored as
// "hel" plus the terminating zero and the result is 5, so a result of `size` or more means the
// text was cut. With size 0 not even the terminator is stored.
int formatToBuffer(char* buffer, size_t size, const char* format, va_list arguments)
{
    // Holds one byte back for the terminator, which goes wherever target.buffer has advanced to.
    BufferTarget target{buffer, size > 0 ? size - 1 : 0};
    const OutputSink sink{writeToBuffer, &target};
    const int length = formatOutput(sink, format, arguments);
    if (size > 0)
        *target.buffer = 0;
    return length;
}

} // namespace dosrt
