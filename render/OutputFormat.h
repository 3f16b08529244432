#pragma once
#include <string>
#include <string_view>

// An audio file format that libsndfile writes: its name on the command line, the file name's
// extension and the libsndfile format code.
struct OutputFormat {
    std::string_view name;
    std::string_view extension;
    int sndfileFormat = 0;
    bool fixedRates = false;  // Opus takes only 8000, 12000, 16000, 24000 and 48000 Hz
};

// The format named `name` (flac, wav, ogg, opus, mp3), or nullptr.
const OutputFormat* findOutputFormat(std::string_view name);
// Whether the installed libsndfile can write 16-bit stereo of this format at this rate.
bool formatWritable(const OutputFormat& format, unsigned sampleRateHz);
// The rate a format takes by default when --rate is not given.
unsigned defaultRateFor(const OutputFormat& format);
// The format names, separated by '|'.
std::string formatNames();
