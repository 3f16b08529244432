/*
 * Reads a whole list of paths from a file or standard input, then splits it into unique lines.
 */
#include "render/InputList.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_set>

namespace {

constexpr size_t ReadChunkBytes = size_t{1} << 16;

} // namespace

std::vector<std::string> splitInputList(std::string_view text)
{
    std::vector<std::string> paths;
    // Holds views into the caller's text, not copies; remove_prefix moves only the local view, so
    // they stay valid.
    std::unordered_set<std::string_view> seen;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Stripped before the duplicate check: "a\r\n\nb\na" gives a and b.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty() && seen.insert(line).second)
            paths.emplace_back(line);
    }
    return paths;
}

std::string readInputList(const std::string& path, std::vector<std::string>& paths)
{
    const bool standardInput = path == "-";
    FILE* file = standardInput ? stdin : std::fopen(path.c_str(), "rb");
    if (!file)
        return std::strerror(errno);
    std::string text;
    std::string error;
    std::vector<char> chunk(ReadChunkBytes);
    for (;;) {
        const size_t got = std::fread(chunk.data(), 1, chunk.size(), file);
        text.append(chunk.data(), got);
        // A short read means the end or an error, and ferror tells which.
        if (got < chunk.size()) {
            // The reason is taken before fclose can change errno, with EIO standing in when errno
            // is 0.
            if (std::ferror(file))
                error = std::strerror(errno ? errno : EIO);
            break;
        }
    }
    if (!standardInput)
        std::fclose(file);
    // On failure the caller's `paths` stays as it was.
    if (error.empty())
        paths = splitInputList(text);
    return error;
}
