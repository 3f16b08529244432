/*
 * Converts text between UTF-8 and UTF-16, each way with one call that measures and one that fills.
 */
#include "system/WideText.h"

#include <windows.h>

#include <climits>

std::wstring wideFromUtf8(std::string_view text)
{
    // The length is passed as an int, and a length of 0 is an error to Windows; both cases give an
    // empty string.
    if (text.empty() || text.size() > INT_MAX)
        return {};
    // With an explicit length, the view needs no closing NUL and none is counted.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string utf8FromWide(std::wstring_view text)
{
    if (text.empty() || text.size() > INT_MAX)
        return {};
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length > 0 ? length : 0), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), length, nullptr,
                            nullptr);
    return utf8;
}
