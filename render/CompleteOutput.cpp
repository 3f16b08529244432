/*
 * Decides whether an output on disk can be kept by opening it through libsndfile and testing its
 * format, comment and last frame. One flag gathers the verdict, so an early mismatch skips the
 * seek and the size test while the file is still closed. The RIFF size test runs after that close
 * and applies to WAV alone.
 */
#include "render/CompleteOutput.h"

#include <sndfile.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// libsndfile reads a WAV file cut short as a shorter one: its RIFF header's size says how long
// the whole file was written.
bool riffSizeFits(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    unsigned char header[8];
    const bool read = std::fread(header, 1, sizeof header, file) == sizeof header;
    std::fclose(file);
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (!read || error || std::memcmp(header, "RIFF", 4) != 0)
        return false;
    // The size is little-endian and leaves out the 8 bytes of tag and size before it: bytes 24 08
    // 00 00 (hex) give 2084, so the file must hold at least 2092. Extra bytes at the end are
    // accepted.
    const uint64_t written = uint64_t{header[4]} | uint64_t{header[5]} << 8 | uint64_t{header[6]} << 16 |
                             uint64_t{header[7]} << 24;
    return size >= written + 8;
}

} // namespace

bool outputComplete(const std::string& path, const OutputFormat& format, unsigned sampleRateHz,
                    const std::string& settingsRecord, uint64_t& frames)
{
    // Stays 0 unless the whole check passes.
    frames = 0;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return false;
    constexpr int FormatMask = SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK;
    bool complete = (info.format & FormatMask) == (format.sndfileFormat & FormatMask) && info.channels == 2 &&
                    info.samplerate == static_cast<int>(sampleRateHz) && info.frames > 0;
    const char* comment = sf_get_string(file, SF_STR_COMMENT);
    complete = complete && comment && settingsRecord == comment;
    if (complete) {
        short last[2];
        complete = sf_seek(file, info.frames - 1, SEEK_SET) == info.frames - 1 && sf_readf_short(file, last, 1) == 1;
    }
    sf_close(file);
    if (complete && (format.sndfileFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV)
        complete = riffSizeFits(path);
    if (complete)
        frames = static_cast<uint64_t>(info.frames);
    return complete;
}
