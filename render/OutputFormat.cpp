/*
 * Holds the table of output formats and answers from it: lookup by name, whether libsndfile can
 * write a format at a rate, the default rate, and the names for messages. The lookup hands out
 * pointers into this constant table, so a caller may keep one until the program ends.
 */
#include "render/OutputFormat.h"

#include <sndfile.h>

#include <array>

namespace {

constexpr unsigned CdRateHz = 44100;
constexpr unsigned OpusRateHz = 48000;

const std::array<OutputFormat, 5> formats = {{
    {"flac", "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, false},
    {"wav", "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, false},
    {"ogg", "ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, false},
    {"opus", "opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, true},
    {"mp3", "mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, false},
}};

} // namespace

const OutputFormat* findOutputFormat(std::string_view name)
{
    for (const OutputFormat& format : formats)
        if (format.name == name)
            return &format;
    return nullptr;
}

bool formatWritable(const OutputFormat& format, unsigned sampleRateHz)
{
    // The fixed rates are checked before libsndfile is asked, so 44100 Hz is refused for opus
    // here, while flac goes on to the library's own check.
    if (format.fixedRates && sampleRateHz != 8000 && sampleRateHz != 12000 && sampleRateHz != 16000 &&
        sampleRateHz != 24000 && sampleRateHz != OpusRateHz)
        return false;
    SF_INFO info{};
    info.samplerate = static_cast<int>(sampleRateHz);
    info.channels = 2;
    info.format = format.sndfileFormat;
    return sf_format_check(&info) != 0;
}

unsigned defaultRateFor(const OutputFormat& format)
{
    return format.fixedRates ? OpusRateHz : CdRateHz;
}

std::string formatNames()
{
    std::string names;
    for (const OutputFormat& format : formats) {
        if (!names.empty())
            names += '|';
        names += format.name;
    }
    return names;
}
