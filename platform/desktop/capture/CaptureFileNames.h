#pragma once
#include <string>

// Whether the files of --wav, --opl-log, --dro and --vgm (empty: not asked for) are all
// different: two outputs into one file would interleave into garbage. If not, one line in `error`.
bool captureFilesDistinct(const std::string& wav, const std::string& log, const std::string& dro,
                          const std::string& vgm, std::string& error);
