#pragma once
#include <cstddef>
#include <string_view>

// How a path names its folders: '/' between them everywhere, and on Windows '\' too, where a
// drive ("C:", and any ':' in a name, which names a stream of a file) or a leading separator
// ("\\server\share", "\folder") makes a path that does not stay under a folder it is put in.
#if defined(_WIN32)
constexpr bool WindowsPaths = true;
#else
constexpr bool WindowsPaths = false;
#endif

inline bool isPathSeparator(char c)
{
    return c == '/' || (WindowsPaths && c == '\\');
}

// The last separator's index, or npos.
inline size_t lastPathSeparator(std::string_view path)
{
    for (size_t i = path.size(); i > 0; --i)
        if (isPathSeparator(path[i - 1]))
            return i - 1;
    return std::string_view::npos;
}

// The first separator at or after `from`, or npos.
inline size_t nextPathSeparator(std::string_view path, size_t from)
{
    for (size_t i = from; i < path.size(); ++i)
        if (isPathSeparator(path[i]))
            return i;
    return std::string_view::npos;
}

inline bool leavesItsFolder(std::string_view path)
{
    return (!path.empty() && isPathSeparator(path.front())) ||
           (WindowsPaths && path.find(':') != std::string_view::npos);
}
