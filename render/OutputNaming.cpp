#include "render/OutputNaming.h"

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string fileNameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string outputPathFor(const std::string& input, const std::string& folder, std::string_view extension)
{
    std::string name = fileNameOf(input);
    const size_t dot = name.rfind('.');
    // A leading dot names a hidden file, not an extension.
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    name += '.';
    name += extension;
    if (folder.empty()) {
        const size_t slash = input.rfind('/');
        return slash == std::string::npos ? name : input.substr(0, slash + 1) + name;
    }
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}
