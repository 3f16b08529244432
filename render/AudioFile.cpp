/*
 * Wraps a libsndfile handle for writing 16-bit stereo: open it, write blocks of frames, then close
 * it.
 */
#include "render/AudioFile.h"

#include <sndfile.h>
#include <unistd.h>

AudioFile::~AudioFile()
{
    // A failure at this point goes unreported; a caller that wants to know whether the end of the
    // file was written calls close() itself.
    close();
}

std::string AudioFile::open(int fd, const OutputFormat& format, unsigned sampleRateHz, const AudioTags& tags)
{
    SF_INFO info{};
    info.samplerate = static_cast<int>(sampleRateHz);
    info.channels = 2;
    info.format = format.sndfileFormat;
    // SF_TRUE hands over the descriptor, so sf_close closes it too.
    file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!file) {
        ::close(fd);
        return sf_strerror(nullptr);
    }
    // Ogg and FLAC take their comments before the first samples; a format without tags refuses them.
    sf_set_string(file, SF_STR_TITLE, tags.title.c_str());
    sf_set_string(file, SF_STR_COMMENT, tags.comment.c_str());
    sf_set_string(file, SF_STR_SOFTWARE, "tonvex-render");
    return {};
}

std::string AudioFile::write(const int16_t* frames, size_t count)
{
    // Counts frames, not samples: `frames` holds 2 * count values.
    const sf_count_t written = sf_writef_short(file, frames, static_cast<sf_count_t>(count));
    if (written != static_cast<sf_count_t>(count))
        return sf_strerror(file);
    return {};
}

std::string AudioFile::close()
{
    if (!file)
        return {};
    const int status = sf_close(file);
    // Cleared so that a second close(), or the destructor after it, does nothing.
    file = nullptr;
    return status == 0 ? std::string() : sf_error_number(status);
}
