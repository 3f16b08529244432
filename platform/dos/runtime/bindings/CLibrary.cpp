// The C library's functions for the DOS program, over the runtime's own logic.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos/runtime/Environment.h"
#include "platform/dos/runtime/FormatOutput.h"
#include "platform/dos/runtime/NumberParsing.h"
#include "platform/dos/runtime/bindings/RuntimeState.h"

using dosrt::programStreams;

namespace dosrt {

// constinit makes the compiler reject any initializer that would need code at start-up, so these
// objects already hold their initial values when the first global constructor runs. Until
// programEnvironment is set it is null, and getenv finds nothing.
constinit Heap programHeap;
constinit StreamTable programStreams;
constinit int programErrno = 0;
constinit const uint8_t* programEnvironment = nullptr;
constinit size_t programEnvironmentSize = 0;

} // namespace dosrt

namespace {

// A FILE* in this library is the address of a dosrt::Stream under another type. Convert it with
// these two functions only; reading glibc's own FILE fields through it would hit unrelated Stream
// members.
dosrt::Stream* streamOf(FILE* file) { return reinterpret_cast<dosrt::Stream*>(file); }
FILE* fileOf(dosrt::Stream* stream) { return reinterpret_cast<FILE*>(stream); }

// Moves the stream table's reason for a failure into errno.
template <typename T>
T failedWith(T result)
{
    // The result is handed straight back so that a caller can report and return in one expression,
    // as in `failedWith(EOF)`.
    errno = programStreams.lastError;
    return result;
}

// A sink's write returns nothing, so a failed write shows only in the stream's error flag, which
// vfprintf checks once formatting ends.
void writeToStream(void* context, const char* text, size_t length)
{
    programStreams.write(static_cast<dosrt::Stream*>(context), text, length);
}

} // namespace

extern "C" {

// These start out null and must point at streams before printf, getchar or perror runs, because
// those use them without a test.
FILE* stdin;
FILE* stdout;
FILE* stderr;

// glibc's errno macro expands to a call of this function, so each `errno` below reads or writes
// programErrno.
int* __errno_location() { return &dosrt::programErrno; }

// ---- heap

void* malloc(size_t size)
{
    void* payload = dosrt::programHeap.allocate(size);
    if (!payload)
        errno = ENOMEM;
    return payload;
}

void free(void* payload) { dosrt::programHeap.release(payload); }

void* calloc(size_t count, size_t size)
{
    void* payload = dosrt::programHeap.allocateZeroed(count, size);
    if (!payload)
        errno = ENOMEM;
    return payload;
}

void* realloc(void* payload, size_t size)
{
    void* moved = dosrt::programHeap.resize(payload, size);
    // A null result for size 0 is not reported as a lack of memory.
    if (!moved && size != 0)
        errno = ENOMEM;
    return moved;
}

// ---- numbers

long strtol(const char* text, char** end, int base)
{
    // strtol and strtoll share one 64-bit parser and differ in the limits they pass. Where long
    // has 32 bits, "3000000000" is clamped to 2147483647 with ERANGE here, while strtoll returns
    // it whole.
    const dosrt::ParsedInteger parsed = dosrt::parseSigned(text, base, LONG_MIN, LONG_MAX);
    if (end)
        *end = const_cast<char*>(parsed.end);
    // Success leaves errno as it was, so a caller that wants to detect ERANGE has to clear errno
    // before the call.
    if (parsed.error)
        errno = parsed.error;
    // The magnitude is a two's complement pattern, so narrowing keeps the sign: -5 arrives as
    // 0xFFFFFFFFFFFFFFFB and becomes -5 again.
    return static_cast<long>(parsed.magnitude);
}

unsigned long strtoul(const char* text, char** end, int base)
{
    const dosrt::ParsedInteger parsed = dosrt::parseUnsigned(text, base, ULONG_MAX);
    if (end)
        *end = const_cast<char*>(parsed.end);
    if (parsed.error)
        errno = parsed.error;
    return static_cast<unsigned long>(parsed.magnitude);
}

long long strtoll(const char* text, char** end, int base)
{
    const dosrt::ParsedInteger parsed = dosrt::parseSigned(text, base, LLONG_MIN, LLONG_MAX);
    if (end)
        *end = const_cast<char*>(parsed.end);
    if (parsed.error)
        errno = parsed.error;
    return static_cast<long long>(parsed.magnitude);
}

unsigned long long strtoull(const char* text, char** end, int base)
{
    const dosrt::ParsedInteger parsed = dosrt::parseUnsigned(text, base, ULLONG_MAX);
    if (end)
        *end = const_cast<char*>(parsed.end);
    if (parsed.error)
        errno = parsed.error;
    return parsed.magnitude;
}

double strtod(const char* text, char** end)
{
    const dosrt::ParsedDouble parsed = dosrt::parseDouble(text);
    if (end)
        *end = const_cast<char*>(parsed.end);
    if (parsed.error)
        errno = parsed.error;
    return parsed.value;
}

int atoi(const char* text) { return static_cast<int>(strtol(text, nullptr, 10)); }
long atol(const char* text) { return strtol(text, nullptr, 10); }
double atof(const char* text) { return strtod(text, nullptr); }
int abs(int value) { return value < 0 ? -value : value; }
long labs(long value) { return value < 0 ? -value : value; }

// ---- the environment

char* getenv(const char* name)
{
    // The result points into the environment block itself. The cast only satisfies getenv's C
    // signature; writing through the pointer would change the block for later lookups.
    return const_cast<char*>(dosrt::environmentValue(dosrt::programEnvironment, dosrt::programEnvironmentSize, name));
}

// ---- characters (glibc's <ctype.h> reads these tables inline)

namespace {

// Works out the class bits from ASCII ranges alone, without a locale, so codes from 0x80 up get
// none. For example, a tab is space, blank and control but not printable, and 'A' is upper, alpha,
// xdigit, print, graph and alnum.
constexpr unsigned short classOf(int c)
{
    unsigned short bits = 0;
    const bool upper = c >= 'A' && c <= 'Z';
    const bool lowerCase = c >= 'a' && c <= 'z';
    const bool digit = c >= '0' && c <= '9';
    const bool space = c == ' ' || (c >= '\t' && c <= '\r');
    const bool printable = c >= 0x20 && c < 0x7F;
    if (upper)
        bits |= _ISupper;
    if (lowerCase)
        bits |= _ISlower;
    if (upper || lowerCase)
        bits |= _ISalpha;
    if (digit)
        bits |= _ISdigit;
    if (digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))
        bits |= _ISxdigit;
    if (space)
        bits |= _ISspace;
    if (printable)
        bits |= _ISprint;
    if (printable && c != ' ')
        bits |= _ISgraph;
    if (c == ' ' || c == '\t')
        bits |= _ISblank;
    if ((c >= 0 && c < 0x20) || c == 0x7F)
        bits |= _IScntrl;
    if (printable && c != ' ' && !upper && !lowerCase && !digit)
        bits |= _ISpunct;
    if (upper || lowerCase || digit)
        bits |= _ISalnum;
    return bits;
}

// Indexed from -128 (signed chars) to 255, as glibc's are.
struct CharacterTables {
    // Entry i describes character i - 128, so 'A' (65) is at index 193, where lowerCase holds 97.
    unsigned short classes[384];
    int lowerCase[384];
    int upperCase[384];
    constexpr CharacterTables() : classes(), lowerCase(), upperCase()
    {
        for (int i = 0; i < 384; ++i) {
            const int c = i - 128;
            // Negative characters have no class and map to themselves below. EOF (-1, index 127)
            // thus belongs to no class, and tolower and toupper return it unchanged.
            classes[i] = c >= 0 ? classOf(c) : 0;
            lowerCase[i] = c >= 'A' && c <= 'Z' ? c + 32 : c;
            upperCase[i] = c >= 'a' && c <= 'z' ? c - 32 : c;
        }
    }
};

constexpr CharacterTables characterTables;
// Each pointer is moved to the entry for character 0, which makes indexes -128 to 255 valid. They
// are variables, not constants folded into the code, because the __ctype functions below hand out
// their addresses.
const unsigned short* classTable = characterTables.classes + 128;
const int* lowerTable = characterTables.lowerCase + 128;
const int* upperTable = characterTables.upperCase + 128;

// The bounds match the table exactly; a value outside them has no class instead of reading beyond
// the array.
bool hasClass(int c, unsigned short bits) { return c >= -128 && c < 256 && (classTable[c] & bits) != 0; }

} // namespace

const unsigned short** __ctype_b_loc() { return &classTable; }
const int** __ctype_tolower_loc() { return &lowerTable; }
const int** __ctype_toupper_loc() { return &upperTable; }
int isalnum(int c) { return hasClass(c, _ISalnum); }
int isalpha(int c) { return hasClass(c, _ISalpha); }
int isblank(int c) { return hasClass(c, _ISblank); }
int iscntrl(int c) { return hasClass(c, _IScntrl); }
int isdigit(int c) { return hasClass(c, _ISdigit); }
int isgraph(int c) { return hasClass(c, _ISgraph); }
int islower(int c) { return hasClass(c, _ISlower); }
int isprint(int c) { return hasClass(c, _ISprint); }
int ispunct(int c) { return hasClass(c, _ISpunct); }
int isspace(int c) { return hasClass(c, _ISspace); }
int isupper(int c) { return hasClass(c, _ISupper); }
int isxdigit(int c) { return hasClass(c, _ISxdigit); }
int tolower(int c) { return c >= -128 && c < 256 ? lowerTable[c] : c; }
int toupper(int c) { return c >= -128 && c < 256 ? upperTable[c] : c; }

// ---- formatted output

int vsnprintf(char* buffer, size_t size, const char* format, va_list arguments)
{
    const int length = dosrt::formatToBuffer(buffer, size, format, arguments);
    if (length < 0)
        errno = EOVERFLOW;
    return length;
}

int snprintf(char* buffer, size_t size, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int length = vsnprintf(buffer, size, format, arguments);
    va_end(arguments);
    return length;
}

int vsprintf(char* buffer, const char* format, va_list arguments)
{
    // The caller gives no size, so the largest length an int result can report serves as the
    // limit. The buffer has to hold the whole text and its terminating zero.
    return vsnprintf(buffer, INT_MAX, format, arguments);
}

int sprintf(char* buffer, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int length = vsnprintf(buffer, INT_MAX, format, arguments);
    va_end(arguments);
    return length;
}

int vfprintf(FILE* file, const char* format, va_list arguments)
{
    dosrt::Stream* stream = streamOf(file);
    // The error flag stays set until it is cleared, so it is put aside here to tell whether this
    // call fails. Otherwise an error from an earlier write would make a successful print return
    // -1.
    const bool failedBefore = stream->error;
    stream->error = false;
    const dosrt::OutputSink sink{writeToStream, stream};
    const int length = dosrt::formatOutput(sink, format, arguments);
    const bool failed = stream->error;
    // Puts the earlier error back for ferror. If the flag was set before and this text goes out
    // without trouble, the flag ends up set again but the length is still returned.
    stream->error = failed || failedBefore;
    if (failed)
        return failedWith(-1);
    if (length < 0)
        errno = EOVERFLOW;
    return length;
}

int fprintf(FILE* file, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int length = vfprintf(file, format, arguments);
    va_end(arguments);
    return length;
}

int vprintf(const char* format, va_list arguments) { return vfprintf(stdout, format, arguments); }

int printf(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int length = vfprintf(stdout, format, arguments);
    va_end(arguments);
    return length;
}

// ---- streams

FILE* fopen(const char* path, const char* mode)
{
    dosrt::Stream* stream = programStreams.open(path, mode);
    // The type is spelled out because nullptr alone would deduce std::nullptr_t rather than FILE*.
    return stream ? fileOf(stream) : failedWith<FILE*>(nullptr);
}

int fclose(FILE* file) { return programStreams.close(streamOf(file)) == 0 ? 0 : failedWith(EOF); }

size_t fread(void* data, size_t size, size_t count, FILE* file)
{
    if (size == 0 || count == 0)
        return 0;
    // Dividing avoids the overflow that the product could hide: with a 32-bit size_t, 65536 items
    // of 65536 bytes would multiply to 0. The test above has already ruled out a zero divisor.
    if (count > SIZE_MAX / size) {
        errno = EOVERFLOW;
        return 0;
    }
    dosrt::Stream* stream = streamOf(file);
    const size_t done = programStreams.read(stream, data, size * count);
    // A short count at plain end of file is not an error, so errno changes only when the stream's
    // error flag is set.
    if (stream->error)
        errno = programStreams.lastError;
    // Counts whole items only: 10 bytes read in items of 4 give 2, although the last 2 bytes have
    // been stored and consumed as well.
    return done / size;
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* file)
{
    if (size == 0 || count == 0)
        return 0;
    if (count > SIZE_MAX / size) {
        errno = EOVERFLOW;
        return 0;
    }
    const size_t done = programStreams.write(streamOf(file), data, size * count);
    // Unlike in fread, any shortfall is a failure here, and the result is the number of items
    // written completely.
    return done == size * count ? count : failedWith(done / size);
}

int fflush(FILE* file) { return programStreams.flush(file ? streamOf(file) : nullptr) == 0 ? 0 : failedWith(EOF); }

int fseek(FILE* file, long offset, int origin)
{
    return programStreams.seek(streamOf(file), offset, origin) == 0 ? 0 : failedWith(-1);
}

long ftell(FILE* file)
{
    const long position = programStreams.tell(streamOf(file));
    // The L suffix makes both branches long.
    return position >= 0 ? position : failedWith(-1L);
}

void rewind(FILE* file)
{
    fseek(file, 0, SEEK_SET);
    // Done after the seek, so that an error flag the seek itself raises is cleared too. A failed
    // seek is then visible only in errno, as rewind returns nothing.
    streamOf(file)->error = false;
}

int feof(FILE* file) { return streamOf(file)->endOfFile; }
int ferror(FILE* file) { return streamOf(file)->error; }

void clearerr(FILE* file)
{
    streamOf(file)->error = false;
    streamOf(file)->endOfFile = false;
}

int fgetc(FILE* file)
{
    // Being unsigned, the byte 0xFF comes back as 255 and cannot be confused with EOF.
    unsigned char c;
    return fread(&c, 1, 1, file) == 1 ? c : EOF;
}

int getc(FILE* file) { return fgetc(file); }
int getchar() { return fgetc(stdin); }

char* fgets(char* text, int size, FILE* file)
{
    if (size <= 0)
        return nullptr;
    int length = 0;
    // One place is kept for the terminating zero. With size 3 and the input "abc\n", the first
    // call returns "ab" and the next one "c\n".
    while (length < size - 1) {
        const int c = fgetc(file);
        if (c == EOF)
            break;
        text[length++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    // Input that ends before the first character gives null and leaves the buffer untouched; a
    // last line without a newline is still returned.
    if (length == 0)
        return nullptr;
    text[length] = 0;
    return text;
}

int fputc(int c, FILE* file)
{
    // The result is the byte as written, so fputc(-1, file) writes 0xFF and returns 255 on
    // success, not EOF.
    const unsigned char byte = static_cast<unsigned char>(c);
    return fwrite(&byte, 1, 1, file) == 1 ? byte : EOF;
}

int putc(int c, FILE* file) { return fputc(c, file); }
int putchar(int c) { return fputc(c, stdout); }

int fputs(const char* text, FILE* file)
{
    const size_t length = strlen(text);
    return length == 0 || fwrite(text, 1, length, file) == length ? 1 : EOF;
}

// The newline is attempted only once the text has been written.
int puts(const char* text) { return fputs(text, stdout) == EOF || fputc('\n', stdout) == EOF ? EOF : 1; }

int remove(const char* path) { return programStreams.removeFile(path) == 0 ? 0 : failedWith(-1); }

void perror(const char* prefix)
{
    // The text is fetched before printing, since a failing fprintf would replace errno.
    const char* text = strerror(errno);
    if (prefix && *prefix)
        fprintf(stderr, "%s: %s\n", prefix, text);
    else
        fprintf(stderr, "%s\n", text);
}

} // extern "C"
