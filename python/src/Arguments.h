#pragma once
#include <pybind11/pybind11.h>

#include "render/RenderOptions.h"
#include "tonvex/tonvex.h"

namespace py = pybind11;

// The checks of the settings that the module's calls take.

// The library's settings from the module's keywords; a value out of range raises tonvex.Error
// that names it.
tonvex_settings settingsFrom(long long bank, long long rate, const py::object& fourOp, const std::string& emulator);

// The number in `value`, or TypeError naming it.
double realNumber(const char* name, const py::object& value);

// Raises tonvex.Error for a number outside [low, high] (not a number included), naming it.
void checkRange(const char* name, double value, double low, double high);

// The bank set that a bank_file keyword names (a path, str or os.PathLike), opened for the
// caller to hold; None means the built-in banks (a null handle). A file that cannot be used
// raises tonvex.Error with the library's line ("my.tvb: bad checksum: the file is damaged").
BankSetHandle bankSetFrom(const py::object& bankFile);
