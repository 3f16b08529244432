#pragma once
#include <string>
#include <string_view>

// Where an input's output goes: `folder` (empty: the input's own folder), the input's file name
// with its last extension replaced ("song.mid" gives "song.flac").
std::string outputPathFor(const std::string& input, const std::string& folder, std::string_view extension);
// The folder part of a path ("." for a bare name).
std::string folderOf(const std::string& path);
// The file name of a path, without its folders.
std::string fileNameOf(const std::string& path);
