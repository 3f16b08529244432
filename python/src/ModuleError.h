#pragma once
#include <pybind11/pybind11.h>

#include <string>

namespace py = pybind11;

// tonvex.Error, which every call of the module raises for a failure.

// Makes tonvex.Error in `module`; called once, when the module loads.
void defineError(py::module_& module);

// Raises tonvex.Error carrying `status` and `message`.
[[noreturn]] void raiseError(int status, const std::string& message);

// Raises tonvex.Error for a setting or argument out of range: the library's message, then `what`.
[[noreturn]] void raiseRangeError(const std::string& what);
