#pragma once
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tonvex/tonvex.h"

namespace py = pybind11;

// What the module's calls share: the error they raise, the checks of their settings and the
// arrays they return.

// Makes tonvex.Error in `module`; called once, when the module loads.
void defineError(py::module_& module);

// Raises tonvex.Error carrying `status` and `message`.
[[noreturn]] void raiseError(int status, const std::string& message);

// The library's settings from the module's keywords; a value out of range raises tonvex.Error
// that names it.
tonvex_settings settingsFrom(long long bank, long long rate, const py::object& fourOp, const std::string& emulator);

// The number in `value`, or TypeError naming it.
double realNumber(const char* name, const py::object& value);

// Raises tonvex.Error for a number outside [low, high] (not a number included).
void checkRange(const char* name, double value, double low, double high);

// Whether `dtype` asks for floats (numpy.float32) rather than numpy.int16.
bool wantsFloats(const py::object& dtype);

// A (frames, 2) array of the interleaved samples, as int16 or as float32 in [-1, 1).
py::array framesArray(const int16_t* samples, size_t frames, bool floats);
