#pragma once
#include <string>

// Six letters or digits for a temporary file's name, different for each call and each process:
// the performance counter's time, the process's id and the caller's count mixed.
std::string uniqueSuffix(unsigned count);
