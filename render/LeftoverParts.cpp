/*
 * Groups the planned outputs by folder, lists each folder once and removes temporary files whose
 * names match one of those outputs.
 */
#include "render/LeftoverParts.h"

#include <map>
#include <set>

#include "render/OutputNaming.h"

namespace {

constexpr std::string_view PartMark = ".part-";
constexpr size_t UniqueLetters = 6;  // mkstemp's XXXXXX

} // namespace

std::vector<std::string> removeLeftoverParts(const std::vector<Planned>& files, const RenderHost& host)
{
    std::map<std::string, std::set<std::string>> outputsByFolder;
    // Files without an output or with a refusal are passed over, so their leftovers stay.
    for (const Planned& planned : files)
        if (!planned.output.empty() && planned.refusal.empty())
            outputsByFolder[folderOf(planned.output)].insert(fileNameOf(planned.output));
    std::vector<std::string> removed;
    for (const auto& [folder, outputs] : outputsByFolder) {
        for (const std::string& name : host.listFolder(folder)) {
            // The last mark counts, as an output's own name may contain ".part-". In
            // ".song.wav.part-Ab12Cd" it is at 9, the length is 9 + 6 + 6 = 21, and the name
            // between is "song.wav".
            const size_t mark = name.rfind(PartMark);
            if (name.size() < 2 || name[0] != '.' || mark == std::string::npos || mark < 2 ||
                name.size() != mark + PartMark.size() + UniqueLetters || !outputs.count(name.substr(1, mark - 1)))
                continue;
            // The root folder already ends in a slash.
            const std::string path = folder == "/" ? "/" + name : folder + "/" + name;
            if (host.removeIfAbandoned(path))
                removed.push_back(path);
        }
    }
    return removed;
}
