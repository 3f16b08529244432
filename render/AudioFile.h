#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "render/OutputFormat.h"

typedef struct sf_private_tag SNDFILE;

// Tags written where the format carries them.
struct AudioTags {
    std::string title;
    std::string comment;
};

// An output file written through libsndfile on a descriptor it takes over: 16-bit stereo frames
// in, the format's encoding out. Closed on destruction.
struct AudioFile {
    AudioFile() = default;
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;
    ~AudioFile();

    // Empty on success, else libsndfile's reason.
    std::string open(int fd, const OutputFormat& format, unsigned sampleRateHz, const AudioTags& tags);
    std::string write(const int16_t* frames, size_t count);
    std::string close();

    SNDFILE* file = nullptr;
};
