#pragma once
#include <string>
#include <string_view>

// Windows's wide-character text and the program's UTF-8. A byte that is no UTF-8 becomes U+FFFD.
std::wstring wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::wstring_view text);
