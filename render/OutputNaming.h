#pragma once
#include <string>
#include <string_view>

// Where an input's output goes: `folder` (empty: the input's own folder), the input's file name
// with its last extension replaced ("song.mid" gives "song.flac").
std::string outputPathFor(const std::string& input, const std::string& folder, std::string_view extension);
// Where an input of a --from list goes: under `folder` at its listed path, its empty and "."
// parts dropped and its ".." parts taken back ("a/./b/../song.mid" gives "folder/a/song.flac").
// A non-empty listed path that is absolute, climbs out of the folder, names a folder or holds a
// zero byte has no output: "" and the reason in `refusal`.
std::string listedOutputPath(const std::string& listed, const std::string& folder, std::string_view extension,
                             std::string& refusal);
// The folder part of a path ("." for a bare name).
std::string folderOf(const std::string& path);
// The file name of a path, without its folders.
std::string fileNameOf(const std::string& path);
