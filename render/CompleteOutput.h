#pragma once
#include <cstdint>
#include <string>

#include "render/OutputFormat.h"

// Whether `path` holds a complete output of a run in `format` at `sampleRateHz` whose settings
// recorded `settingsRecord`: libsndfile opens it as that format, stereo at that rate, its comment
// is the record, its last frame reads back and, for WAV, the file is as long as its header says (a
// file cut short by a crash fails). `frames` gets its length.
bool outputComplete(const std::string& path, const OutputFormat& format, unsigned sampleRateHz,
                    const std::string& settingsRecord, uint64_t& frames);
