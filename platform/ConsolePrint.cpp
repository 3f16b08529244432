/*
 * Formats printf-style arguments into one string of whatever length they need and passes it to the
 * console's matching function in a single call.
 */
#include "platform/Console.h"

#include <cstdio>
#include <string>

namespace {

std::string formatText(const char* format, va_list arguments)
{
    char small[512];
    va_list copy;
    // The first vsnprintf uses up the list it reads, so it gets the copy and `arguments` stays
    // fresh for the second.
    va_copy(copy, arguments);
    int length = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (length < 0)
        return {};
    // The length excludes the terminator: 511 characters fit, 512 take the longer path.
    if (static_cast<size_t>(length) < sizeof small)
        return std::string(small, static_cast<size_t>(length));
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    text.resize(static_cast<size_t>(length));
    return text;
}

} // namespace

void printOutput(const Console& console, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text = formatText(format, arguments);
    va_end(arguments);
    console.writeOutput(text);
}

void printError(const Console& console, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text = formatText(format, arguments);
    va_end(arguments);
    console.writeError(text);
}

void printDisplay(const Console& console, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text = formatText(format, arguments);
    va_end(arguments);
    // Throws std::bad_function_call if the host left writeDisplay unset.
    console.writeDisplay(text);
}
