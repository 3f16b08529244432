#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/banks/SourceInstrument.h"

// One change the bank sources make to an instrument, such as "carrelease -1" or "fourop octave".
struct Transform {
    std::string keyword;
    int value = 0;          // the signed step, the value to set, or the seed of "vary"
    std::string argument;   // the kind of layer for "fourop"
};

// Reads one transform from words[at...]; advances at. False (with a message) when the words do not
// start a transform or its argument is wrong; isTransformKeyword tells which words start one.
bool isTransformKeyword(const std::string& word);
bool parseTransform(const std::vector<std::string>& words, size_t& at, Transform& transform, std::string& error);

// The instrument after the change; slot seeds "vary" so that each slot varies its own way.
// The result loses the pins and fixed durations of the original when it differs from it.
SourceInstrument applyTransform(const SourceInstrument& instrument, const Transform& transform, uint32_t slot);
