#pragma once
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>

namespace py = pybind11;

// The arrays of frames that the module's calls return.

// Whether `dtype` asks for floats (numpy.float32) rather than numpy.int16; tonvex.Error for any
// other.
bool wantsFloats(const py::object& dtype);

// A (frames, 2) array of the interleaved samples, as int16 or as float32 in [-1, 1).
py::array framesArray(const int16_t* samples, size_t frames, bool floats);
