#include "render/CompleteOutput.h"

#include <sndfile.h>

bool outputComplete(const std::string& path, const OutputFormat& format, unsigned sampleRateHz, uint64_t& frames)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return false;
    constexpr int FormatMask = SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK;
    bool complete = (info.format & FormatMask) == (format.sndfileFormat & FormatMask) && info.channels == 2 &&
                    info.samplerate == static_cast<int>(sampleRateHz) && info.frames > 0;
    if (complete) {
        short last[2];
        complete = sf_seek(file, info.frames - 1, SEEK_SET) == info.frames - 1 && sf_readf_short(file, last, 1) == 1;
    }
    sf_close(file);
    frames = complete ? static_cast<uint64_t>(info.frames) : 0;
    return complete;
}
