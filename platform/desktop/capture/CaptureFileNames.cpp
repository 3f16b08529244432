/*
 * Compares the capture paths pairwise as exact text and reports the first clash, naming both
 * options.
 */
#include "platform/desktop/capture/CaptureFileNames.h"

#include <iterator>
#include <utility>

bool captureFilesDistinct(const std::string& wav, const std::string& log, const std::string& dro,
                          const std::string& vgm, std::string& error)
{
    const std::pair<const char*, const std::string*> outputs[] = {
        {"--wav", &wav}, {"--opl-log", &log}, {"--dro", &dro}, {"--vgm", &vgm}};
    // Starting j at i + 1 tests each pair once; checking one side for empty is enough, since equal
    // strings are empty together.
    for (size_t i = 0; i < std::size(outputs); ++i)
        for (size_t j = i + 1; j < std::size(outputs); ++j)
            if (!outputs[i].second->empty() && *outputs[i].second == *outputs[j].second) {
                error = std::string("tonvex: ") + outputs[i].first + " and " + outputs[j].first +
                        " name the same file '" + *outputs[i].second + "'";
                return false;
            }
    return true;
}
