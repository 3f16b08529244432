#pragma once
#include <string>
#include <string_view>
#include <vector>

// The paths of a --from list: one a line, a line's carriage return dropped (lists written on
// Windows), empty lines skipped, a path listed again kept once where it first appears.
std::vector<std::string> splitInputList(std::string_view text);

// Reads the list at `path` ("-": standard input) into `paths`; an empty string, or why it
// cannot be read.
std::string readInputList(const std::string& path, std::vector<std::string>& paths);
