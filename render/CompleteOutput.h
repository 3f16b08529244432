#pragma once
#include <cstdint>
#include <string>

#include "render/OutputFormat.h"

// Whether `path` holds a complete output of a run in `format` at `sampleRateHz`: libsndfile
// opens it as that format, stereo at that rate, its last frame reads back and, for WAV, the file
// is as long as its header says (a file cut short by a crash fails). `frames` gets its length.
bool outputComplete(const std::string& path, const OutputFormat& format, unsigned sampleRateHz, uint64_t& frames);
