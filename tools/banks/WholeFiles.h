#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Larger than any game's data file (a WAD with its GENMIDI lump included): a bound, so that a
// manifest naming a device or a huge file cannot make the compiler read forever.
constexpr uint64_t LargestInputFileBytes = 256u * 1024 * 1024;

// Reads a whole file of at most maxBytes. False, with "path: why", when it cannot be read or is larger.
bool readWholeFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& bytes, std::string& error);

// Replaces the file with text, or leaves it as it was: the text goes to a temporary file next to it
// that is renamed over it once it is complete (a device or a pipe, /dev/stdout, takes it in place).
// False, with "path: why" (the system's reason for a failed write), when that fails; a file
// that existed keeps its content and no part of the text is left.
bool replaceWholeFile(const std::string& path, const std::string& text, std::string& error);
