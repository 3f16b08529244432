/*
 * Builds output paths from input paths by string work alone, without touching the disk. Both path
 * builders take the input's file name, swap its extension and join it to a folder. A listed path
 * is first checked and then reduced part by part, so that the result stays under the given folder.
 */
#include "render/OutputNaming.h"

#include <vector>

#include "platform/PathSyntax.h"

namespace {

// The output's file name for an input's: its last extension replaced.
std::string outputFileName(std::string name, std::string_view extension)
{
    // With "flac", "a.b.mid" becomes "a.b.flac" and ".mid" becomes ".mid.flac".
    const size_t dot = name.rfind('.');
    // A leading dot names a hidden file, not an extension.
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    name += '.';
    name += extension;
    return name;
}

// The folder must not be empty, since back() needs a last character; outputPathFor deals with an
// empty one before it comes here.
std::string inFolder(const std::string& folder, const std::string& path)
{
    return isPathSeparator(folder.back()) ? folder + path : folder + "/" + path;
}

} // namespace

std::string folderOf(const std::string& path)
{
    const size_t slash = lastPathSeparator(path);
    if (slash == std::string::npos)
        return ".";
    // A drive's root keeps its separator: "C:" alone is the drive's current folder.
    if (WindowsPaths && slash == 2 && path[1] == ':')
        return path.substr(0, 3);
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string fileNameOf(const std::string& path)
{
    const size_t slash = lastPathSeparator(path);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string outputPathFor(const std::string& input, const std::string& folder, std::string_view extension)
{
    const std::string name = outputFileName(fileNameOf(input), extension);
    if (folder.empty()) {
        const size_t slash = lastPathSeparator(input);
        // The cut keeps the separator, so an input "/song.mid" stays in the root.
        return slash == std::string::npos ? name : input.substr(0, slash + 1) + name;
    }
    return inFolder(folder, name);
}

std::string listedOutputPath(const std::string& listed, const std::string& folder, std::string_view extension,
                             std::string& refusal)
{
    refusal.clear();
    if (listed.find('\0') != std::string::npos) {
        refusal = "its listed path holds a zero byte";
        return {};
    }
    if (leavesItsFolder(listed)) {
        refusal = "its listed path is absolute (outputs stay under --out)";
        return {};
    }
    // Once the last part is known to be a real name, the walk below ends by pushing it, so
    // parts.back() exists.
    const std::string last = fileNameOf(listed);
    if (last.empty() || last == "." || last == "..") {
        refusal = "its listed path names a folder, not a file";
        return {};
    }
    std::vector<std::string> parts;
    // When no separator is left, `at` becomes size + 1, which ends the loop.
    for (size_t at = 0; at <= listed.size();) {
        size_t end = nextPathSeparator(listed, at);
        if (end == std::string::npos)
            end = listed.size();
        const std::string part = listed.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part != "..") {
            parts.push_back(part);
        } else if (parts.empty()) {
            // Refused at the first step above the folder, even if later parts would come back
            // down: "a/../../b/x.mid" fails at its second "..".
            refusal = "its listed path climbs out of --out with ..";
            return {};
        } else {
            parts.pop_back();
        }
    }
    std::string path;
    for (size_t i = 0; i + 1 < parts.size(); ++i)
        path += parts[i] + "/";
    return inFolder(folder, path + outputFileName(parts.back(), extension));
}
