// The runtime's portable logic as the DOS program runs it: 32-bit i486 code (4-byte size_t and
// long, the x87 at 53-bit precision, clang's 64-bit division helpers), beside the 32-bit glibc's
// snprintf and strtod, and the heap under a random stress with its structure checked.
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "platform/dos/runtime/FormatOutput.h"
#include "platform/dos/runtime/Heap.h"
#include "platform/dos/runtime/NumberParsing.h"

namespace {

// A plain program without a test framework: main sets the x87 precision, runs three checks and
// turns their results into one line of output and the exit status. The formatting and parsing
// checks count differences from glibc and print the first few; the heap check gives up at the
// first broken rule. All three draw from one generator in turn, so a changed count or an extra
// draw in one of them also changes the inputs of those after it.
int formatted(char* text, size_t size, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int length = dosrt::formatToBuffer(text, size, format, arguments);
    va_end(arguments);
    return length;
}

// Returns how many results differ in length or text. Even rounds take any bit pattern, including
// NaNs and infinities; odd rounds scale a 53-bit integer by 2^-80 to 2^19, where plain decimals
// are more telling.
long formatMismatches(std::mt19937_64& random, int count)
{
    const char conversions[] = "feEgG";
    const char* const flags[] = {"", "-", "+", " ", "#", "0", "+#0"};
    long mismatches = 0;
    for (int i = 0; i < count; ++i) {
        uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        if (i % 2)
            value = std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 100) - 80);
        char format[32];
        std::snprintf(format, sizeof format, "%%%s%d.%d%c", flags[random() % 7], static_cast<int>(random() % 25),
                      static_cast<int>(random() % 30), conversions[random() % 5]);
        // A NaN compares false here and so is still tested with 'f'; an infinity is skipped.
        if (format[std::strlen(format) - 1] == 'f' && std::fabs(value) > 1e200)
            continue;
        char mine[1400];
        char theirs[1400];
        const int myLength = formatted(mine, sizeof mine, format, value);
        const int theirLength = std::snprintf(theirs, sizeof theirs, format, value);
        if (myLength != theirLength || std::strcmp(mine, theirs) != 0) {
            // Counting goes on past the third mismatch, but the printing stops, so one common
            // fault can't flood the output.
            if (++mismatches <= 3)
                std::printf("  %s: runtime \"%s\", glibc \"%s\"\n", format, mine, theirs);
        }
    }
    // The integer conversions with the 32-bit long and size_t.
    char mine[64];
    char theirs[64];
    // Four-byte and eight-byte arguments are mixed on purpose: reading one with the wrong size
    // would also spoil those behind it. The lowest long is written as a difference because
    // 2147483648 doesn't fit a 32-bit long.
    formatted(mine, sizeof mine, "%ld %lu %zu %lld %p", -2147483647L - 1, 4294967295UL, size_t{4294967295u},
              -9223372036854775807LL - 1, reinterpret_cast<void*>(0xB8000));
    std::snprintf(theirs, sizeof theirs, "%ld %lu %zu %lld %p", -2147483647L - 1, 4294967295UL,
                  size_t{4294967295u}, -9223372036854775807LL - 1, reinterpret_cast<void*>(0xB8000));
    if (std::strcmp(mine, theirs) != 0) {
        std::printf("  integers: runtime \"%s\", glibc \"%s\"\n", mine, theirs);
        ++mismatches;
    }
    return mismatches;
}

// Prints random doubles with 1 to 19 significant digits and parses them back both ways; the
// runtime's end and error are not looked at here.
long parseMismatches(std::mt19937_64& random, int count)
{
    long mismatches = 0;
    for (int i = 0; i < count; ++i) {
        uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        char text[64];
        std::snprintf(text, sizeof text, "%.*g", static_cast<int>(random() % 19) + 1, value);
        const double expected = std::strtod(text, nullptr);
        const double mine = dosrt::parseDouble(text).value;
        // Comparing bytes tells -0 from 0; two NaNs count as equal whatever their sign or payload.
        if (std::memcmp(&expected, &mine, sizeof mine) != 0 && !(std::isnan(expected) && std::isnan(mine))) {
            if (++mismatches <= 3)
                std::printf("  strtod(\"%s\"): runtime %a, glibc %a\n", text, mine, expected);
        }
    }
    return mismatches;
}

// Returns false as soon as a payload is misaligned or changed, or the structure fails its check. A
// refused allocation is no failure; the step just adds no block.
bool heapHolds(std::mt19937_64& random, int steps)
{
    // Static, so that the two megabytes don't have to fit on the stack.
    static uint8_t memory[2 << 20];
    dosrt::Heap heap;
    if (!heap.initialize(memory + 1, memory + sizeof memory))
        return false;
    const size_t empty = heap.freeBytes();
    std::vector<std::pair<uint8_t*, size_t>> live;
    for (int step = 0; step < steps; ++step) {
        const size_t size = random() % 10 == 0 ? random() % 100000 : random() % 200;
        if (random() % 2 || live.empty()) {
            auto* payload = static_cast<uint8_t*>(heap.allocate(size));
            if (payload) {
                if (reinterpret_cast<uintptr_t>(payload) % dosrt::Heap::Alignment != 0)
                    return false;
                // The fill byte is the low byte of the size, so the pair in the list is enough to
                // check it later: a block of 300 bytes is filled with 44.
                std::memset(payload, static_cast<int>(size & 0xFF), size);
                live.emplace_back(payload, size);
            }
        } else {
            const size_t index = random() % live.size();
            for (size_t i = 0; i < live[index].second; ++i)
                if (live[index].first[i] != static_cast<uint8_t>(live[index].second & 0xFF))
                    return false;
            heap.release(live[index].first);
            live[index] = live.back();
            live.pop_back();
        }
        if (step % 1000 == 0 && !heap.check())
            return false;
    }
    for (const auto& block : live)
        heap.release(block.first);
    // An intact structure alone would not show a block that was lost; the free count must also be
    // back at its starting value.
    return heap.check() && heap.freeBytes() == empty;
}

} // namespace

int main()
{
    const uint16_t control = 0x027F;  // 53-bit precision, round to nearest, exceptions masked
    // Must come before the checks: Linux starts a process with 64-bit x87 precision, where a
    // result is rounded once in the register and again when stored as a double, which can change
    // its last bit.
    __asm__ volatile("fldcw %0" : : "m"(control));
    std::mt19937_64 random(486);
    const long format = formatMismatches(random, 200000);
    const long parse = parseMismatches(random, 100000);
    const bool heap = heapHolds(random, 100000);
    std::printf("i486: %ld formatting mismatches, %ld strtod mismatches, heap %s\n", format, parse,
                heap ? "whole" : "BROKEN");
    // The exit status is 0 only when both counts are zero and the heap held, so a script can rely
    // on it without reading the output.
    return format == 0 && parse == 0 && heap ? 0 : 1;
}
